#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Opaque OpenAL types (as alc.h declares them), so that users need no AL headers.
typedef struct ALCdevice_struct ALCdevice;
typedef struct ALCcontext_struct ALCcontext;

// A decoded sound. Decoding (load) is safe on any thread; the OpenAL buffers
// are made on the main thread (upload, or on first play). 3D voices play the
// mono mix, since OpenAL places only mono sources in space.
class AudioClip {
public:
  std::vector<int16_t> samples; // interleaved, `channels` per frame
  std::vector<int16_t> mono;    // mean of the channels
  int channels = 0;
  int sampleRate = 0;
  int64_t frames = 0;
  float volume = 1.0f; // default volume of play(..., -1)
  unsigned buffer = 0; // OpenAL buffer of the clip as it is (mono or stereo)
  unsigned monoBuffer = 0;

  AudioClip() = default;
  ~AudioClip();
  AudioClip(AudioClip&& other) noexcept;
  AudioClip& operator=(AudioClip&& other) noexcept;
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  // Decodes a ".wav" or ".ogg" file; 0 on success, else the clip stays empty.
  int load(const std::string& path);
  // Takes interleaved 16-bit samples as they are.
  void setData(std::vector<int16_t> interleaved, int channelCount, int rate);
  void setVolume(float v) { volume = v; }
  double getLength() const { return sampleRate > 0 ? double(frames) / sampleRate : 0.0; }
  bool empty() const { return frames == 0; }
  // Makes the OpenAL buffers on the current audio device; false without one.
  bool upload();
  void releaseBuffers();

private:
  unsigned ownerEpoch = 0; // audio device the buffers belong to (0: none)
};

// A small voice player over OpenAL Soft, with the calls the game makes.
// Handles are never reused; 0 is never a valid handle. Without a device every
// call is a quiet no-op.
class AudioEngine {
public:
  using handle = unsigned int;
  enum Flags { CLIP_ROUNDOFF = 1 };
  enum Backends { AUTO = 0 };
  enum Attenuation {
    NO_ATTENUATION = 0,
    INVERSE_DISTANCE = 1,
    LINEAR_DISTANCE = 2,
    EXPONENTIAL_DISTANCE = 3
  };
  static constexpr int kMaxVoices = 64;

  AudioEngine() = default;
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // 0 on success. The flags and backend are accepted for the callers' sake.
  int init(unsigned flags = CLIP_ROUNDOFF, unsigned backend = AUTO, unsigned sampleRate = AUTO,
           unsigned bufferSize = AUTO, unsigned channels = 2);
  // A device that mixes only when asked (renderSamples): for measuring output.
  int initLoopback(unsigned sampleRate = 48000);
  // Interleaved stereo floats, `frames` frames.
  void renderSamples(float* out, int frames);
  void deinit();
  bool isInitialized() const { return context != nullptr; }

  // Null without a device.
  const char* getBackendString() const;
  unsigned getBackendBufferSize() const { return context ? bufferSize : 0; }

  handle play(AudioClip& sound, float volume = -1.0f, float pan = 0.0f, bool paused = false,
              unsigned bus = 0);
  handle play3d(AudioClip& sound, float posX, float posY, float posZ, float velX = 0.0f, float velY = 0.0f,
                float velZ = 0.0f, float volume = 1.0f, bool paused = false, unsigned bus = 0);

  bool isValidVoiceHandle(handle voice);
  void setLooping(handle voice, bool looping);
  void setVolume(handle voice, float volume);
  // A speed of 0 or less keeps the previous speed.
  void setRelativePlaySpeed(handle voice, float speed);
  void setPause(handle voice, bool paused);
  void seek(handle voice, double seconds);
  void stop(handle voice);

  // The 3D calls take effect at update3dAudio.
  void set3dSourceParameters(handle voice, float posX, float posY, float posZ, float velX = 0.0f,
                             float velY = 0.0f, float velZ = 0.0f);
  void set3dSourceMinMaxDistance(handle voice, float minDistance, float maxDistance);
  void set3dSourceAttenuation(handle voice, unsigned model, float rolloff);
  void set3dListenerParameters(float posX, float posY, float posZ, float atX, float atY, float atZ, float upX,
                               float upY, float upZ, float velX = 0.0f, float velY = 0.0f, float velZ = 0.0f);
  void update3dAudio();

  void setGlobalVolume(float volume);
  float getGlobalVolume() const { return globalVolume; }

  // Read-back of what was set on a voice, for checks and the debug views.
  struct VoiceSettings {
    bool is3d = false;
    bool paused = false;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    unsigned model = NO_ATTENUATION;
    float rolloff = 0.0f;
    float volume = 0.0f;
    float speed = 0.0f;
  };
  // False for a stale handle (the settings are left alone).
  bool getVoiceSettings(handle voice, VoiceSettings& out);
  // The listener's velocity as last set (applied at update3dAudio).
  void getListenerVelocity(float& x, float& y, float& z);
  // Handles of the voices that have not ended, in slot order.
  std::vector<handle> getActiveVoices();

private:
  struct Voice {
    handle id = 0;
    unsigned source = 0;
    bool is3d = false;
    bool started = false; // handed to OpenAL's play at least once
    bool paused = false;
    float volume = 1.0f;
    float speed = 1.0f;
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float minDistance = 1.0f;
    float maxDistance = 1000000.0f;
    unsigned model = NO_ATTENUATION;
    float rolloff = 1.0f;
  };
  struct Listener {
    float position[3] = {0, 0, 0};
    float at[3] = {0, 0, -1};
    float up[3] = {0, 1, 0};
    float velocity[3] = {0, 0, 0};
  };

  int open(ALCdevice* newDevice, const int* attributes, bool loopback);
  Voice* find(handle voice); // null when stale; frees voices that ended
  bool releaseIfEnded(Voice& v);
  Voice& allocate();
  handle start(AudioClip& sound, bool is3d, float volume, bool paused);
  void apply3d(const Voice& v);
  void applyListener();

  std::mutex mutex;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool perSourceDistanceModel = false;
  void (*renderFn)(ALCdevice*, void*, int) = nullptr;
  std::string backendName;
  unsigned bufferSize = 1024;
  float globalVolume = 1.0f;
  uint32_t serial = 0;
  Voice voices[kMaxVoices];
  Listener listener;
};
