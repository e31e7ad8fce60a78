/*
 * Each buffer name is either in m_freeBuffers or queued on the source: Queue takes one from the
 * front, and Reclaim puts the played ones back at the end. A caller that queues without reclaiming
 * runs out after eight blocks. A zero m_source marks an object without a source, and the OpenAL
 * work is skipped for it.
 */
#include "audio/audiosource.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <atomic>

#include "kzframework/kzassert.h"

namespace {

std::atomic<int> s_errors{0};

// Counts and logs what OpenAL reports for the calls since the last check, and clears it.
void Check(const char* what) {
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return;
    // fetch_add returns the count before this error, so the first eight are logged and later ones
    // only counted.
    if (s_errors.fetch_add(1) < 8) Print(LogError, "OpenAL error 0x%x in %s", unsigned(error), what);
}

}  // namespace

int AudioSource::GetErrorCount() { return s_errors.load(); }

AudioSource::AudioSource() {
    if (!alcGetCurrentContext()) return;
    // Clears an older error, which the test below would otherwise blame on the new source.
    Check("before a new source");
    ALuint source = 0;
    alGenSources(1, &source);
    ALuint buffers[k_bufferCount] = {};
    alGenBuffers(k_bufferCount, buffers);
    if (alGetError() != AL_NO_ERROR || source == 0) {
        s_errors.fetch_add(1);
        Print(LogError, "OpenAL could not make a voice source");
        return;
    }
    m_source = source;
    m_buffers.assign(buffers, buffers + k_bufferCount);
    m_freeBuffers = m_buffers;
    // OpenAL's default maximum of 1 would hold back user gains above 1.
    alSourcef(m_source, AL_MAX_GAIN, 5.0f);
    Check("a new source");
}

AudioSource::~AudioSource() {
    if (!m_source) return;
    // OpenAL refuses to delete a buffer that is still attached to a source, so stop and detach
    // come first.
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(ALsizei(m_buffers.size()), m_buffers.data());
    Check("deleting a source");
}

void AudioSource::Abandon() {
    m_source = 0;
    m_buffers.clear();
    m_freeBuffers.clear();
}

bool AudioSource::Queue(const void* samples, int byteCount) {
    if (!m_source || m_freeBuffers.empty() || !samples || byteCount < 2) return false;
    const ALuint buffer = m_freeBuffers.front();
    m_freeBuffers.erase(m_freeBuffers.begin());
    // OpenAL copies the samples, so the caller may reuse its block at once. An odd size loses its
    // last byte: 2,709 becomes 2,708.
    alBufferData(buffer, AL_FORMAT_MONO16, samples, byteCount & ~1, k_sampleRate);
    alSourceQueueBuffers(m_source, 1, &buffer);
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // A source that ran dry has stopped and does not resume by itself; playing one that still runs
    // would restart it.
    if (state != AL_PLAYING) alSourcePlay(m_source);
    Check("queueing a block");
    return true;
}

void AudioSource::Reclaim() {
    if (!m_source) return;
    Check("before reclaiming");
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (alGetError() != AL_NO_ERROR || processed <= 0) return;
    processed = std::min<ALint>(processed, k_bufferCount);
    ALuint done[k_bufferCount] = {};
    alSourceUnqueueBuffers(m_source, processed, done);
    // After a failure `done` holds no usable names, so none may enter the free list.
    if (alGetError() != AL_NO_ERROR) return;
    m_freeBuffers.insert(m_freeBuffers.end(), done, done + processed);
}

void AudioSource::SetPosition(const glm::vec3& position) {
    if (m_source) alSource3f(m_source, AL_POSITION, position.x, position.y, position.z);
}

void AudioSource::SetDirection(const glm::vec3& direction) {
    if (m_source) alSource3f(m_source, AL_DIRECTION, direction.x, direction.y, direction.z);
}

void AudioSource::SetGain(float gain) {
    if (m_source) alSourcef(m_source, AL_GAIN, gain);
    Check("setting a gain");
}

glm::vec3 AudioSource::GetPosition() const {
    ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
    if (m_source) alGetSource3f(m_source, AL_POSITION, &x, &y, &z);
    return glm::vec3(x, y, z);
}

float AudioSource::GetGain() const {
    ALfloat gain = 0.0f;
    if (m_source) alGetSourcef(m_source, AL_GAIN, &gain);
    return gain;
}

void AudioSource::SetSpatial(bool spatial) {
    if (m_source) alSourcef(m_source, AL_ROLLOFF_FACTOR, spatial ? 1.0f : 0.0f);
}
