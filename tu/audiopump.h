// The line of tones at work, for tu/audioline.cpp alone: the two devices behind one face
// (a sound card, or files standing in for one), the pump that demodulates what the capture
// has and keeps the playback a little ahead with the modulator's tones, the characters on
// their way out, and the framing of a setting as the modem makes it.
#pragma once

#include <string>

#include "tu/audioline.h"

inline constexpr int playbackLeadMs = 100;  // tones queued ahead at the card: the timer's jitter and more

// The line answers audioLineUnusable from now on, in these words.
Failure refuse(AudioLine& line, std::string words);
// For the operator, once (added to what is not yet taken); `stops`: transmit mode is to be left.
void tell(AudioLine& line, const std::string& text, bool stops);
void failPtt(AudioLine& line, Failure err, bool keying);
// What the rig daemon has answered, or failed to within its bound.
void servicePtt(AudioLine& line);

double baudOf(const SerialSetting& setting);
double stopElementsOf(const SerialSetting& setting);
// The bits of `byte` as they go on the wire: the data bits and the parity element.
std::uint16_t elementsOf(const SerialSetting& setting, std::uint8_t byte);
// The modulator made anew for `setting`.
void build(AudioLine& line, const SerialSetting& setting);
// The demodulator made anew with the line's options, starting `offsetHz` from the set tones.
void listenAnew(AudioLine& line, double offsetHz);

bool keyed(const AudioLine& line);
// At the keying: the tones sent stand where the AFC has found the station (with the AFC and
// --tx-follows on, once anything was heard), else where they are set; held while keyed.
void setTransmitTones(AudioLine& line);
// What the capture has is heard, the time-out watched, the playback fed; the line's failure.
Failure pump(AudioLine& line);
// Nothing more goes out: what is queued and what the playback holds is dropped.
void dropTransmission(AudioLine& line);
// Characters taken whose tones have not all been handed to the device: the line's unsent.
int unsentCharacters(AudioLine& line);
// Characters taken and not yet played to their end.
int unplayedCharacters(AudioLine& line);
