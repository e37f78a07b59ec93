/*
 * Turns the packed integers and mode numbers of a track's routing into short English texts. Each
 * function depends only on its arguments: it tests flag bits from the most decisive down, masks
 * out the channel or device number, and adds 1 because the stored numbers start at 0.
 */
#include "mixtexts.h"

namespace mixscribe {

QString InputText(qint32 v, int channels)
{
    if (v < 0)
        return QStringLiteral("None");
    // This test has to come first, since a MIDI device number occupies bits that mean a stereo
    // pair or loopback for audio. For example 6112 is 4096 + 63 * 32 and gives "MIDI: all devices,
    // all channels".
    if (v & 4096) {
        const int channel = v & 31;
        // Files up to REAPER 6 write a five-bit device field, later ones six bits.
        const int device = (v >> 5) & 63;
        QString text = QStringLiteral("MIDI: ");
        if (device == 63 || device == 31)
            text += QStringLiteral("all devices");
        else if (device == 62 || device == 30)
            text += QStringLiteral("virtual keyboard");
        else
            text += QStringLiteral("device %1").arg(device + 1);
        text += channel == 0 ? QStringLiteral(", all channels")
                             : QStringLiteral(", channel %1").arg(channel);
        return text;
    }
    // 514 becomes source 2 with loopback set, so "Loopback 3".
    int source = v & 1023;
    const bool loopback = source >= 512;
    if (loopback)
        source -= 512;
    const qint64 first = source + 1;
    const QString one = loopback ? QStringLiteral("Loopback") : QStringLiteral("Input");
    const QString many = loopback ? QStringLiteral("Loopbacks") : QStringLiteral("Inputs");
    // The range length comes from the track: source 4 on a four-channel track gives "Inputs 5-8".
    if (v & 2048)
        return QStringLiteral("%1 %2-%3").arg(many).arg(first).arg(first + channels - 1);
    if (v & 1024)
        return QStringLiteral("%1 %2/%3").arg(many).arg(first).arg(first + 1);
    return QStringLiteral("%1 %2").arg(one).arg(first);
}

QString MonitorText(qint32 monitor)
{
    switch (monitor) {
    case 1:
        return QStringLiteral("On");
    case 2:
        return QStringLiteral("Auto");
    default:
        return QStringLiteral("Off");
    }
}

QString ModeText(qint32 mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("Pre-FX");
    case 2:
    case 3:
        return QStringLiteral("Post-FX");
    default:
        return QStringLiteral("Post-fader");
    }
}

// Here bit 1024 means a single channel, the reverse of its use for inputs: 2 gives "Outputs 3/4"
// and 1026 gives "Output 3".
QString HardwareOutputText(qint32 v)
{
    const qint64 first = (v & 511) + 1;
    const bool loopback = v & 512;
    if (v & 1024)
        return QStringLiteral("%1 %2")
            .arg(loopback ? QStringLiteral("Loopback") : QStringLiteral("Output"))
            .arg(first);
    return QStringLiteral("%1 %2/%3")
        .arg(loopback ? QStringLiteral("Loopbacks") : QStringLiteral("Outputs"))
        .arg(first)
        .arg(first + 1);
}

} // namespace mixscribe
