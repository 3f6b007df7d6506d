#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "timing.h"

class PhysicsCar;

// Puts the car at rest at a start pose: `eulerAngles` are x, y, z in radians,
// as the "start" section of the configuration holds them. The body is
// simulated again afterwards, also when Bullet had disabled it. A start pose
// outside the stage (stage_limits.h, game.stageFloor) gives way to the track's
// own start (game.trackStartPosition), with a warning.
void PlaceCarAtStart(PhysicsCar& pcar, const glm::vec3& position, const glm::vec3& eulerAngles);

// Puts every movable prop back where the track placed it, at rest and a ghost
// again until the car touches it.
void ResetMovingObjects(std::vector<MovingObject>& objects);
// The same for the game's props (game.movingObjects).
void ResetMovingObjects();
