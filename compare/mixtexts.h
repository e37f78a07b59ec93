#pragma once

// The words the pages use for the codes REAPER writes for inputs, outputs and taps.

#include <QString>
#include <QtGlobal>

namespace mixscribe {

/// A recording input (REC token 3): "None", "Input 3", "Inputs 1/2", "Inputs 1-6",
/// "Loopback 1", "MIDI: all devices, all channels", "MIDI: device 2, channel 10". `channels`
/// is the track's channel count, which a multichannel input spans.
QString InputText(qint32 input, int channels);
/// Monitoring: "On" (1), "Auto" (2), else "Off".
QString MonitorText(qint32 monitor);
/// Where a send, receive or hardware output taps the track: "Pre-FX" (1), "Post-FX" (2, 3),
/// else "Post-fader".
QString ModeText(qint32 mode);
/// A hardware output: "Output 3", "Outputs 1/2", "Loopback 1", "Loopbacks 3/4".
QString HardwareOutputText(qint32 output);

} // namespace mixscribe
