/*
 * Copies the default tuning constants into a car and its controller, which share the set between
 * them, and builds the matching collider from the same header.
 */
#include "default_car.h"

#include <algorithm>

#include "car_controller.h"
#include "physics.h"
#include "physics_car.h"

// Only settings are written; gear, speeds and other running state stay as they were. speedScale is
// not refreshed either, so ComputeGearing has to run afterwards, with pcar set, for the new ratios
// and wheel radius to count.
void ApplyDefaultCar(PhysicsCar& car, CarController& c) {
  namespace d = defaultcar;
  car.mass = d::mass;
  c.collisionFriction = d::collisionFriction;
  car.accelMult = d::accelMult;
  car.brakeMult = d::brakeMult;
  car.steerMult = d::steerMult;
  car.steerDragMult = d::steerDragMult;
  c.powerMult = d::powerMult;
  c.couplingMult = d::couplingMult;
  c.engineFriction = d::engineFriction;
  c.driveImpulseMult = d::driveImpulseMult;
  c.driveFriction = d::driveFriction;
  car.forcePointOffset = d::forcePointOffset;
  c.driveInertia = d::driveInertia;
  c.engineInertia = d::engineInertia;
  c.engine_torque = d::engineTorque;
  c.gearRatios = d::gearRatios;
  c.gearFinalRatio = d::gearFinalRatio;
  car.springMult = d::springMult;
  car.dampMult = d::dampMult;
  car.rollbarStiffness = d::rollbarStiffness;
  car.wheelTrack = d::wheelTrack;
  car.wheelBase = d::wheelBase;
  car.wheelRadius = d::wheelRadius;
  car.raycastOriginHeight = d::raycastOriginHeight;
  car.wheelMaxHeight = d::wheelMaxHeight;
  car.suspensionTravel = d::suspensionTravel;
  car.rideHeight = d::rideHeight;
  car.airDragMult = d::airDragMult;
  c.longGripMult = d::longGripMult;
  car.sideGripMult = d::sideGripMult;
  // StepDrivetrain rebuilds activeTireParams from these four on each step, so they take effect
  // without a reset.
  c.tire_b = d::tire_b;
  c.tire_c = d::tire_c;
  c.tire_d = d::tire_d;
  c.tire_e = d::tire_e;
  car.tire_side_b = d::tire_side_b;
  car.tire_side_c = d::tire_side_c;
  car.tire_side_d = d::tire_side_d;
  car.tire_side_e = d::tire_side_e;
  c.lightsIntensity = d::lightsIntensity;
  c.frontLightsPosition = {d::frontLightsPosition[0], d::frontLightsPosition[1], d::frontLightsPosition[2]};
  c.rearLightsPosition = {d::rearLightsPosition[0], d::rearLightsPosition[1], d::rearLightsPosition[2]};
}

btConvexHullShape* CreateDefaultHullShape(Physics& physics) {
  const auto corners = defaultcar::HullCorners();
  // The nested arrays are read as packed floats: 8 points, 12 bytes apart. The corners are a
  // local, so the pointer is valid only during this call.
  return physics.CreateConvexHullShape(&corners[0][0], static_cast<int>(corners.size()), sizeof(corners[0]));
}
