#pragma once

class CarController;

// Keyboard and joystick values of the driving state, kept from frame to frame.
struct DrivingInputs {
  float steerKey = 0.0f;    // [-1, 1]
  float throttleKey = 0.0f; // [0, 1]
  float brakeKey = 0.0f;    // [0, 1]
  float clutchKey = 0.0f;   // [0, 1], 1 = engaged
  float steerAxis = 0.0f;
  float throttleAxis = 0.0f;
  float brakeAxis = 0.0f;
};

// The pedal keys of one frame, rate = scaled dt x 10: throttle and brake rise
// while held, the clutch key value falls while held (the pedal opens the clutch).
void StepPedalKeys(DrivingInputs& in, bool throttleHeld, bool brakeHeld, bool clutchHeld, float scaledDt);

// The joystick axes of this frame. With no joystick present they return to
// rest, so a pad unplugged with the throttle pressed does not keep driving.
void UpdateAxisValues(DrivingInputs& in, bool joystickPresent, float steer, float brake, float throttle);

// The car's inputs from keys and axes; the pedals stay in [0, 1] even for an
// axis bound without normalising. Before the start of a timed stage the car is
// held: full brake, clutch open.
void ApplyCarInputs(const DrivingInputs& in, bool holdForStart, CarController& car);
