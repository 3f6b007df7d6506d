#pragma once

class PhysicsCar;
class CarController;

// The car's part of the game's per-frame driving rules, run before the physics
// step: hands the steer input to the body, smooths the drawn steering over the
// frame's scaled time and copies the drivetrain's slip ratio into the body
// (the yaw controller lifts its limit at large slip).
void StepCarFrame(PhysicsCar& pcar, CarController& car, float scaledDt);
