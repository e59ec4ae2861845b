#include "host/audiodevice.h"

#include <cerrno>

// Placeholder until the sound-card layer lands: no device opens.
Failure audioOpen(AudioDevice& audio, const std::string& pcm, int rate) {
    audio.name = pcm;
    audio.rate = rate;
    return ENODEV;
}
void audioClose(AudioDevice& audio) { audio.playing = false; }
std::string audioFailureText(Failure err) { return failureText(err); }
Failure audioRead(AudioDevice&, std::vector<float>&) { return ENODEV; }
Failure audioStartPlayback(AudioDevice&) { return ENODEV; }
void audioStopPlayback(AudioDevice& audio) { audio.playing = false; }
int audioPlaybackRoom(AudioDevice&) { return 0; }
int audioPlaybackQueued(AudioDevice&) { return 0; }
Failure audioWrite(AudioDevice&, std::span<const float>, std::size_t& taken) {
    taken = 0;
    return ENODEV;
}
std::vector<AudioDeviceName> listAudioDevices() { return {}; }
