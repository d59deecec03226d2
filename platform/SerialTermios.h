// How line settings become a termios record. Kept apart from the port so
// that tests can check every bit, also those a pseudo-terminal drops (it
// always reports 8 data bits and no parity).
#ifndef QVX_PLATFORM_SERIALTERMIOS_H
#define QVX_PLATFORM_SERIALTERMIOS_H

#include "platform/SerialPort.h"

#include <termios.h>

namespace platform {

// The Bnnn constant of a rate; false for a rate that has none (14400), which
// SetCustomSpeed sets instead.
bool StandardSpeed(unsigned rate, speed_t& speed);

// Raw mode (no echo, no line editing, no translation, reads return what is
// there) with the settings' framing and flow control; CLOCAL and CREAD on.
// False with EINVAL when a value cannot be expressed.
bool MakeLineTermios(const SerialLineSettings& settings, termios& t);

}  // namespace platform

#endif
