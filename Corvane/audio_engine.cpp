/*
 * Decodes sound files to 16-bit samples and plays them through OpenAL sources. A clip keeps its
 * samples in memory and gets its OpenAL buffers on upload or first play; an epoch number ties them
 * to the device they were made on. A playing sound occupies one of 64 voice slots and is known by
 * a handle that goes stale once it ends, is stopped or loses its slot. Public voice calls lock the
 * mutex and resolve the handle through find. The 3D setters only store values, which update3dAudio
 * then sends to OpenAL.
 */
#include "audio_engine.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <mutex>
#include <sndfile.h>

#include <spdlog/spdlog.h>

namespace {

// A handle holds the slot in its low 6 bits and a serial number in the 26 above. Serial 5 in slot
// 3 gives 5 * 64 + 3 = 323, and 323 & 63 is 3 again.
constexpr unsigned kSlotBits = 6;

// Bumped for every device opened, so that clips never free buffers of a
// closed device by name (OpenAL reuses buffer names across devices).
std::atomic<unsigned> gDeviceEpoch{0};
// Clips compare their own epoch with this one to learn whether their buffers still exist.
std::atomic<unsigned> gOpenEpoch{0}; // epoch of the device open now, 0 when none
static_assert((1u << kSlotBits) == AudioEngine::kMaxVoices);

// The clamped variants keep the distance between the source's reference and maximum distance. A
// model not listed here means no attenuation.
ALenum DistanceModel(unsigned model) {
  switch (model) {
  case AudioEngine::INVERSE_DISTANCE:
    return AL_INVERSE_DISTANCE_CLAMPED;
  case AudioEngine::LINEAR_DISTANCE:
    return AL_LINEAR_DISTANCE_CLAMPED;
  case AudioEngine::EXPONENTIAL_DISTANCE:
    return AL_EXPONENT_DISTANCE_CLAMPED;
  default:
    return AL_NONE;
  }
}

void Copy3(float* dst, float x, float y, float z) {
  dst[0] = x;
  dst[1] = y;
  dst[2] = z;
}

} // namespace

// ---- AudioClip ----

AudioClip::~AudioClip() {
  releaseBuffers();
}

// The assignment reads the buffer names and the epoch before it sets them, so these members need
// default values in the class.
AudioClip::AudioClip(AudioClip&& other) noexcept {
  *this = std::move(other);
}

AudioClip& AudioClip::operator=(AudioClip&& other) noexcept {
  if (this == &other) return *this;
  // This clip's own buffers go first; overwriting their names would leak them.
  releaseBuffers();
  samples = std::move(other.samples);
  mono = std::move(other.mono);
  channels = other.channels;
  sampleRate = other.sampleRate;
  frames = other.frames;
  volume = other.volume;
  buffer = other.buffer;
  monoBuffer = other.monoBuffer;
  ownerEpoch = other.ownerEpoch;
  // The source must forget its buffers, or its destructor would delete the ones this clip now
  // owns.
  other.buffer = other.monoBuffer = 0;
  other.ownerEpoch = 0;
  other.frames = 0;
  return *this;
}

// Returns 0 on success, 1 when the file cannot be opened, 2 for a layout it refuses and 3 when
// nothing could be decoded. On failure the clip keeps its former contents, as setData is reached
// only at the end.
int AudioClip::load(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file;
  {
    // A failed open leaves its reason only in the library's one process-wide error,
    // which another loader thread may overwrite: open and read it as one step.
    static std::mutex openMutex;
    std::lock_guard lock(openMutex);
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
      spdlog::error("Audio: cannot open {}: {}", path, sf_strerror(nullptr));
      return 1;
    }
  }
  // Bounded by duration so that a lying header cannot ask for an absurd allocation.
  constexpr sf_count_t kMaxSeconds = 60 * 30;
  // At 44100 Hz the limit is 44100 * 1800 = 79,380,000 frames. These tests come before the
  // allocation, whose size is computed from the header's values.
  if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 || info.frames <= 0 ||
      info.frames > sf_count_t(info.samplerate) * kMaxSeconds) {
    spdlog::error("Audio: {} has an unsupported layout ({} channels, {} Hz, {} frames; at most 30 minutes)",
                  path, info.channels, info.samplerate, static_cast<long long>(info.frames));
    sf_close(file);
    return 2;
  }
  std::vector<int16_t> data(static_cast<size_t>(info.frames) * info.channels);
  // The count is in frames, not samples, so the buffer holds frames times channels. The result can
  // be smaller than the header promised.
  const sf_count_t read = sf_readf_short(file, data.data(), info.frames);
  if (read <= 0) {
    // The error text belongs to the open file, so it is read before the close.
    spdlog::error("Audio: no samples decoded from {}: {}", path, sf_strerror(file));
    sf_close(file);
    return 3;
  }
  sf_close(file);
  // Cuts off the zeros left after a short read, which would otherwise play as silence.
  data.resize(static_cast<size_t>(read) * info.channels);
  setData(std::move(data), info.channels, info.samplerate);
  return 0;
}

void AudioClip::setData(std::vector<int16_t> interleaved, int channelCount, int rate) {
  releaseBuffers();
  channels = channelCount;
  sampleRate = rate;
  // Computed before the move empties the vector. An incomplete last frame is dropped: 7 stereo
  // samples give 3 frames and are cut to 6. A channel count of zero or less gives no frames, so
  // the division in the loop is never reached.
  frames = channelCount > 0 ? int64_t(interleaved.size() / channelCount) : 0;
  samples = std::move(interleaved);
  samples.resize(static_cast<size_t>(frames) * std::max(channels, 0));
  mono.resize(static_cast<size_t>(frames));
  for (int64_t f = 0; f < frames; ++f) {
    // Averaging in int avoids 16-bit overflow and keeps the result in range: left 100 and right
    // -51 give 49 / 2 = 24.
    int sum = 0;
    for (int c = 0; c < channels; ++c)
      sum += samples[f * channels + c];
    mono[f] = static_cast<int16_t>(sum / channels);
  }
}

bool AudioClip::upload() {
  const unsigned epoch = gOpenEpoch.load();
  if (epoch == 0 || !alcGetCurrentContext()) return false;
  // Already uploaded to the open device. After a reopen the epoch differs, so the buffers are made
  // anew from the samples kept in memory.
  if (ownerEpoch == epoch && monoBuffer) return true;
  if (frames == 0 || mono.empty()) return false;
  releaseBuffers();
  const ALsizei monoBytes = static_cast<ALsizei>(mono.size() * sizeof(int16_t));
  // Clears an older error so that the test below reports only the calls made here.
  alGetError();
  alGenBuffers(1, &monoBuffer);
  alBufferData(monoBuffer, AL_FORMAT_MONO16, mono.data(), monoBytes, sampleRate);
  if (channels == 2) {
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_STEREO16, samples.data(),
                 static_cast<ALsizei>(samples.size() * sizeof(int16_t)), sampleRate);
  } else {
    buffer = monoBuffer; // mono, or more channels than OpenAL plays as they are
  }
  if (alGetError() != AL_NO_ERROR) {
    spdlog::error("Audio: could not make the OpenAL buffers of a clip");
    // releaseBuffers deletes only when the epoch matches the open device, so it is set first;
    // otherwise the names just generated would be dropped without being deleted.
    ownerEpoch = epoch;
    releaseBuffers();
    return false;
  }
  ownerEpoch = epoch;
  return true;
}

void AudioClip::releaseBuffers() {
  // Buffers die with their device; delete them only while it is open.
  if (ownerEpoch != 0 && ownerEpoch == gOpenEpoch.load() && alcGetCurrentContext()) {
    // Both names can mean the same buffer, as for a mono clip, and it must be deleted only once.
    if (buffer && buffer != monoBuffer) alDeleteBuffers(1, &buffer);
    if (monoBuffer) alDeleteBuffers(1, &monoBuffer);
  }
  buffer = monoBuffer = 0;
  ownerEpoch = 0;
}

// ---- AudioEngine ----

AudioEngine::~AudioEngine() {
  deinit();
}

int AudioEngine::init(unsigned, unsigned, unsigned sampleRate, unsigned requestedBufferSize, unsigned) {
  // A second init replaces the running device: its voices end and their handles go stale.
  if (context) deinit();
  ALCdevice* dev = alcOpenDevice(nullptr);
  if (!dev) return 1;
  const int rate = sampleRate ? int(sampleRate) : 44100;
  bufferSize = requestedBufferSize ? requestedBufferSize : 1024;
  // The refresh rate follows from the buffer length: 44100 / 1024 gives 43 updates per second. The
  // lower bound of 1 covers a buffer longer than a second.
  const int attributes[] = {ALC_FREQUENCY, rate, ALC_REFRESH, std::max(1, rate / int(bufferSize)), 0};
  return open(dev, attributes, false);
}

int AudioEngine::initLoopback(unsigned sampleRate) {
  if (context) deinit();
  // The null device asks about the library itself, as no device is open yet.
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return 1;
  auto openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openLoopback || !render) return 1;
  ALCdevice* dev = openLoopback(nullptr);
  if (!dev) return 1;
  const int attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            int(sampleRate),
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            0};
  // Stored before open, which clears it again if the context cannot be made.
  renderFn = reinterpret_cast<void (*)(ALCdevice*, void*, int)>(render);
  bufferSize = 1024;
  return open(dev, attributes, true);
}

// Takes over the device: on failure it is closed here and 2 is returned, so callers must not close
// it themselves.
int AudioEngine::open(ALCdevice* newDevice, const int* attributes, bool loopback) {
  ALCcontext* ctx = alcCreateContext(newDevice, attributes);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(newDevice);
    renderFn = nullptr;
    return 2;
  }
  device = newDevice;
  context = ctx;
  // The counter is raised before it is copied, so the first device gets epoch 1 and 0 keeps
  // meaning that none is open.
  gOpenEpoch = ++gDeviceEpoch;
  const char* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  backendName = loopback ? "OpenAL loopback" : std::string("OpenAL (") + (name ? name : "default") + ")";
  perSourceDistanceModel = alIsExtensionPresent("AL_EXT_source_distance_model");
  if (perSourceDistanceModel) alEnable(AL_SOURCE_DISTANCE_MODEL);
  // Without per-source models every voice uses this one; rolloff 0 then means none.
  alDistanceModel(AL_EXPONENT_DISTANCE_CLAMPED);
  for (Voice& v : voices)
    v = Voice{};
  // Voices and listener start afresh, but globalVolume is kept, so a volume set earlier also
  // applies to the new device.
  listener = Listener{};
  applyListener();
  alListenerf(AL_GAIN, globalVolume);
  return 0;
}

void AudioEngine::renderSamples(float* out, int frames) {
  // Works only for a loopback device. Output is interleaved stereo float, so 512 frames need room
  // for 1024 floats.
  if (device && renderFn && frames > 0) renderFn(device, out, frames);
}

void AudioEngine::deinit() {
  if (!context) return;
  std::lock_guard lock(mutex);
  for (Voice& v : voices) {
    if (v.source) {
      alSourceStop(v.source);
      alDeleteSources(1, &v.source);
    }
    v = Voice{};
  }
  // From here on clips stop deleting their buffers, which go with the device. The context is then
  // detached, destroyed, and only after that is the device closed.
  gOpenEpoch = 0;
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  context = nullptr;
  device = nullptr;
  renderFn = nullptr;
  backendName.clear();
}

const char* AudioEngine::getBackendString() const {
  return context ? backendName.c_str() : nullptr;
}

bool AudioEngine::releaseIfEnded(Voice& v) {
  ALint state = AL_STOPPED;
  // A source not yet played reports AL_INITIAL and a paused one AL_PAUSED, so neither counts as
  // ended. A looping source does not stop by itself.
  alGetSourcei(v.source, AL_SOURCE_STATE, &state);
  // A voice that was started and is now stopped has ended: its handle dies.
  if (state != AL_STOPPED || !v.started) return false;
  alDeleteSources(1, &v.source);
  v = Voice{};
  return true;
}

AudioEngine::Voice* AudioEngine::find(handle voice) {
  // Handle 0 is never issued, because serials start at 1 and the smallest handle is therefore 64.
  if (!context || voice == 0) return nullptr;
  Voice& v = voices[voice & (kMaxVoices - 1)];
  // Comparing the full id rejects an old handle whose slot now holds another sound. A voice that
  // has ended is freed here, so a look-up can change the table. The returned pointer is good only
  // while the mutex is held.
  if (v.id != voice || !v.source || releaseIfEnded(v)) return nullptr;
  return &v;
}

AudioEngine::Voice& AudioEngine::allocate() {
  Voice* oldest = &voices[0];
  for (Voice& v : voices) {
    // A free or ended slot is taken at once; only when all 64 are busy is the voice with the
    // lowest serial cut off.
    if (!v.source || releaseIfEnded(v)) return v;
    // Handles grow with age (modulo the slot bits), so the smallest is the oldest.
    if ((v.id >> kSlotBits) < (oldest->id >> kSlotBits)) oldest = &v;
  }
  alSourceStop(oldest->source);
  alDeleteSources(1, &oldest->source);
  *oldest = Voice{};
  return *oldest;
}

// Prepares a voice but does not play it, so callers can set pan or position first. They must hold
// the mutex. Returns 0 without a context, without samples, or when the upload or the source fails.
AudioEngine::handle AudioEngine::start(AudioClip& sound, bool is3d, float volume, bool paused) {
  if (!context || sound.empty() || !sound.upload()) return 0;
  Voice& v = allocate();
  alGetError();
  alGenSources(1, &v.source);
  if (alGetError() != AL_NO_ERROR) {
    v = Voice{};
    return 0;
  }
  const unsigned slot = static_cast<unsigned>(&v - voices);
  // The serial has 26 bits, so it restarts at 1 on reaching 67,108,864. Restarting at 0 would give
  // slot 0 the handle 0, which means failure.
  if (++serial >= (1u << (32 - kSlotBits))) serial = 1;
  v.id = (serial << kSlotBits) | slot;
  v.is3d = is3d;
  v.paused = paused;
  // OpenAL places only mono buffers in space, so 3D voices use the mono mix and 2D voices the
  // stereo data where there is any.
  alSourcei(v.source, AL_BUFFER, static_cast<ALint>(is3d ? sound.monoBuffer : sound.buffer));
  // A negative volume asks for the clip's own volume; the result is never below 0.
  v.volume = std::max(0.0f, volume < 0.0f ? sound.volume : volume);
  alSourcef(v.source, AL_GAIN, v.volume);
  alSourcei(v.source, AL_LOOPING, AL_FALSE);
  if (!is3d) {
    // 2D voices sit on the listener: no distance, no Doppler.
    alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(v.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.0f);
    if (perSourceDistanceModel) alSourcei(v.source, AL_DISTANCE_MODEL, AL_NONE);
  }
  return v.id;
}

AudioEngine::handle AudioEngine::play(AudioClip& sound, float volume, float pan, bool paused, unsigned) {
  std::lock_guard lock(mutex);
  const handle id = start(sound, false, volume, paused);
  Voice* v = id ? &voices[id & (kMaxVoices - 1)] : nullptr;
  if (!v) return 0;
  // Pan moves the source along a half circle of radius 1 in front of the listener: 0.6 gives x 0.6
  // and z -0.8. Clamping keeps the square root real. Stereo clips are left alone, since OpenAL
  // ignores position for them.
  if (pan != 0.0f && sound.channels == 1) {
    const float p = std::clamp(pan, -1.0f, 1.0f);
    alSource3f(v->source, AL_POSITION, p, 0.0f, -std::sqrt(1.0f - p * p));
  }
  // A voice begun paused stays unplayed with started false, so releaseIfEnded leaves it alone
  // until setPause plays it.
  if (!paused) {
    alSourcePlay(v->source);
    v->started = true;
  }
  return id;
}

AudioEngine::handle AudioEngine::play3d(AudioClip& sound, float posX, float posY, float posZ, float velX,
                                        float velY, float velZ, float volume, bool paused, unsigned) {
  std::lock_guard lock(mutex);
  const handle id = start(sound, true, volume, paused);
  if (!id) return 0;
  Voice& v = voices[id & (kMaxVoices - 1)];
  Copy3(v.position, posX, posY, posZ);
  Copy3(v.velocity, velX, velY, velZ);
  // Position and velocity are sent before playback so that the sound does not begin at the default
  // place.
  apply3d(v);
  if (!paused) {
    alSourcePlay(v.source);
    v.started = true;
  }
  return id;
}

bool AudioEngine::isValidVoiceHandle(handle voice) {
  std::lock_guard lock(mutex);
  return find(voice) != nullptr;
}

void AudioEngine::setLooping(handle voice, bool looping) {
  std::lock_guard lock(mutex);
  // As in the other setters, a stale handle is ignored silently.
  if (Voice* v = find(voice)) alSourcei(v->source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void AudioEngine::setVolume(handle voice, float volume) {
  std::lock_guard lock(mutex);
  if (Voice* v = find(voice)) {
    v->volume = std::max(0.0f, volume);
    alSourcef(v->source, AL_GAIN, v->volume);
  }
}

void AudioEngine::setRelativePlaySpeed(handle voice, float speed) {
  std::lock_guard lock(mutex);
  Voice* v = find(voice);
  // Written as a negated test so that NaN is refused along with zero and negative speeds.
  if (!v || !(speed > 0.0f)) return;
  v->speed = speed;
  // OpenAL changes pitch and speed together: 2 plays twice as fast and an octave higher.
  alSourcef(v->source, AL_PITCH, speed);
}

void AudioEngine::setPause(handle voice, bool paused) {
  std::lock_guard lock(mutex);
  Voice* v = find(voice);
  // Repeating the current state must do nothing, because alSourcePlay on a source that is already
  // playing starts it again from the beginning.
  if (!v || v->paused == paused) return;
  v->paused = paused;
  if (paused) {
    if (v->started) alSourcePause(v->source);
  } else {
    alSourcePlay(v->source);
    v->started = true;
  }
}

void AudioEngine::seek(handle voice, double seconds) {
  std::lock_guard lock(mutex);
  // Negative times go to the start.
  if (Voice* v = find(voice)) alSourcef(v->source, AL_SEC_OFFSET, static_cast<float>(std::max(0.0, seconds)));
}

void AudioEngine::stop(handle voice) {
  std::lock_guard lock(mutex);
  if (Voice* v = find(voice)) {
    alSourceStop(v->source);
    alDeleteSources(1, &v->source);
    *v = Voice{};
  }
}

void AudioEngine::set3dSourceParameters(handle voice, float posX, float posY, float posZ, float velX,
                                        float velY, float velZ) {
  std::lock_guard lock(mutex);
  Voice* v = find(voice);
  // 2D voices are left out, since they sit relative to the listener. The values reach OpenAL at
  // the next update3dAudio.
  if (!v || !v->is3d) return;
  Copy3(v->position, posX, posY, posZ);
  Copy3(v->velocity, velX, velY, velZ);
}

void AudioEngine::set3dSourceMinMaxDistance(handle voice, float minDistance, float maxDistance) {
  std::lock_guard lock(mutex);
  Voice* v = find(voice);
  if (!v || !v->is3d) return;
  // The minimum stays above zero because the inverse and exponential models divide by it. The
  // maximum is raised to the minimum if needed: 5 and 2 become 5 and 5.
  v->minDistance = std::max(minDistance, 1e-6f);
  v->maxDistance = std::max(maxDistance, v->minDistance);
}

void AudioEngine::set3dSourceAttenuation(handle voice, unsigned model, float rolloff) {
  std::lock_guard lock(mutex);
  Voice* v = find(voice);
  if (!v || !v->is3d) return;
  // Stored unchecked; DistanceModel maps an unknown value to no attenuation.
  v->model = model;
  v->rolloff = std::max(rolloff, 0.0f);
}

// Reports stored values, which for 3D settings may not have been sent yet. When it returns false,
// out is untouched.
bool AudioEngine::getVoiceSettings(handle voice, VoiceSettings& out) {
  std::lock_guard lock(mutex);
  const Voice* v = find(voice);
  if (!v) return false;
  out.is3d = v->is3d;
  out.paused = v->paused;
  out.minDistance = v->minDistance;
  out.maxDistance = v->maxDistance;
  out.model = v->model;
  out.rolloff = v->rolloff;
  out.volume = v->volume;
  out.speed = v->speed;
  return true;
}

void AudioEngine::getListenerVelocity(float& x, float& y, float& z) {
  std::lock_guard lock(mutex);
  // This is the velocity as the caller gave it, not the negated one sent to OpenAL.
  x = listener.velocity[0];
  y = listener.velocity[1];
  z = listener.velocity[2];
}

std::vector<AudioEngine::handle> AudioEngine::getActiveVoices() {
  std::lock_guard lock(mutex);
  std::vector<handle> live;
  if (!context) return live;
  for (Voice& v : voices)
    if (v.source && !releaseIfEnded(v)) live.push_back(v.id);
  return live;
}

void AudioEngine::set3dListenerParameters(float posX, float posY, float posZ, float atX, float atY, float atZ,
                                          float upX, float upY, float upZ, float velX, float velY,
                                          float velZ) {
  std::lock_guard lock(mutex);
  Copy3(listener.position, posX, posY, posZ);
  // This is a direction, not a point to look at: it goes into AL_ORIENTATION as it stands.
  Copy3(listener.at, atX, atY, atZ);
  Copy3(listener.up, upX, upY, upZ);
  Copy3(listener.velocity, velX, velY, velZ);
}

// Call this after the 3D setters, usually once per frame; until then the listener and the voices
// keep their previous values in OpenAL.
void AudioEngine::update3dAudio() {
  std::lock_guard lock(mutex);
  if (!context) return;
  applyListener();
  for (Voice& v : voices)
    if (v.source && v.is3d) apply3d(v);
}

void AudioEngine::apply3d(const Voice& v) {
  alSourcei(v.source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSource3f(v.source, AL_POSITION, v.position[0], v.position[1], v.position[2]);
  // The callers' velocities carry the opposite Doppler sign to OpenAL's.
  alSource3f(v.source, AL_VELOCITY, -v.velocity[0], -v.velocity[1], -v.velocity[2]);
  alSourcef(v.source, AL_REFERENCE_DISTANCE, v.minDistance);
  alSourcef(v.source, AL_MAX_DISTANCE, v.maxDistance);
  const bool attenuated = v.model != NO_ATTENUATION;
  // With rolloff 0 the exponential model gives a gain of 1 at any distance, so no attenuation also
  // works where sources cannot have their own model.
  alSourcef(v.source, AL_ROLLOFF_FACTOR, attenuated ? v.rolloff : 0.0f);
  if (perSourceDistanceModel) alSourcei(v.source, AL_DISTANCE_MODEL, DistanceModel(v.model));
}

void AudioEngine::applyListener() {
  alListener3f(AL_POSITION, listener.position[0], listener.position[1], listener.position[2]);
  // Negated just like the source velocities; changing one sign alone would falsify the relative
  // speed.
  alListener3f(AL_VELOCITY, -listener.velocity[0], -listener.velocity[1], -listener.velocity[2]);
  const float orientation[6] = {listener.at[0], listener.at[1], listener.at[2],
                                listener.up[0], listener.up[1], listener.up[2]};
  alListenerfv(AL_ORIENTATION, orientation);
}

void AudioEngine::setGlobalVolume(float volume) {
  std::lock_guard lock(mutex);
  globalVolume = std::max(0.0f, volume);
  // Without a context the value is only stored, and open applies it later.
  if (context) alListenerf(AL_GAIN, globalVolume);
}
