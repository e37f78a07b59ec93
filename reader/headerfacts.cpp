// The facts of the header: the <REAPER_PROJECT line and the lines directly in it.

#include "projectreading.h"

#include <charconv>

namespace mixscribe::rpp {

FactTable Reader::HeaderFacts()
{
    static constexpr LineFact rows[] = {
        { "<NOTES", &Reader::notesStart },
        { "<MASTERFXLIST", &Reader::masterFxStart },
        { "SAMPLERATE", &Reader::sampleRate },
        { "TEMPO", &Reader::tempo },
        { "MARKER", &Reader::marker },
        { "MASTER_VOLUME", &Reader::masterVolume },
        { "MASTERMUTESOLO", &Reader::masterMuteSolo },
        { "PRESETNAME", &Reader::masterPreset },
        { "FXID", &Reader::masterFxId },
        { "<TEMPOENVEX", &Reader::tempoEnvelope },
        { "PT", &Reader::tempoPoint },
    };
    return rows;
}

// The header's version line: `<REAPER_PROJECT 0.1 "6.80/win64" 1700000000`.
void Reader::projectLine(Bytes line)
{
    ProjectInfoRec &info = m_model.ProjectInfo;
    info.Version = tokenText(line, 2);
    Bytes values[3];
    SplitValues(line, values, 3);
    info.ReaperVersion = decode(values[1]);
    m_rgbColors = StoresRgb(info.ReaperVersion);
    const Bytes saved = values[2];
    qint64 seconds = 0;
    if (!saved.empty()
        && std::all_of(saved.b, saved.e, [](char ch) { return ch >= '0' && ch <= '9'; })
        && std::from_chars(saved.b, saved.e, seconds).ec != std::errc())
        seconds = 0;
    info.SavedAt = seconds;
}

bool Reader::notesStart(Bytes)
{
    m_inNotes = true;
    return true;
}

bool Reader::masterFxStart(Bytes)
{
    m_masterFxDepth = 1;
    return true;
}

bool Reader::sampleRate(Bytes line)
{
    m_model.ProjectInfo.SampleRate = tokenText(line, 2);
    return true;
}

bool Reader::tempo(Bytes line)
{
    ProjectInfoRec &info = m_model.ProjectInfo;
    return single(line, 2, true, &info.Tempo) && integer(line, 3, true, &info.TimeSigNum)
        && integer(line, 4, true, &info.TimeSigDenom);
}

bool Reader::masterVolume(Bytes line)
{
    ProjectInfoRec &info = m_model.ProjectInfo;
    info.MasterVolume = LenientSingle(Token(line, 2));
    info.MasterPan = LenientSingle(Token(line, 3));
    info.MasterVolumeRead = true;
    return true;
}

bool Reader::masterMuteSolo(Bytes line)
{
    m_model.ProjectInfo.MasterMute = (LenientInteger(Token(line, 2)) & 1) != 0;
    return true;
}

// An effect's preset and GUID follow its block in the chain, before the next effect.
bool Reader::masterPreset(Bytes line)
{
    if (m_masterFxDepth == 1 && !m_model.MasterFx.empty())
        m_model.MasterFx.back().Preset = decode(Value(line, 1));
    return true;
}

bool Reader::masterFxId(Bytes line)
{
    if (m_masterFxDepth == 1 && !m_model.MasterFx.empty())
        m_model.MasterFx.back().Guid = tokenText(line, 2);
    return true;
}

bool Reader::tempoEnvelope(Bytes)
{
    if (m_headerDepth == 1)
        m_tempoDepth = 2;
    return true;
}

// `PT position tempo shape metre ...` of the tempo map. The metre packs the numerator in its
// low 16 bits and the denominator above them.
bool Reader::tempoPoint(Bytes line)
{
    if (m_tempoDepth == 0 || m_headerDepth != m_tempoDepth || m_masterFxDepth > 0)
        return true;
    TempoChangeRec &change = m_model.TempoChanges.emplace_back();
    change.Position = LenientDouble(Token(line, 2));
    change.Tempo = LenientDouble(Token(line, 3));
    bool hasShape = false;
    const Bytes shape = Token(line, 4, &hasShape);
    change.Shape
        = !hasShape || LenientInteger(shape) == 1 ? QStringLiteral("Jump") : QStringLiteral("Ramp");
    bool hasMetre = false;
    const qint32 metre = LenientInteger(Token(line, 5, &hasMetre));
    if (hasMetre && metre > 0) {
        change.TimeSigNum = metre & 65535;
        change.TimeSigDenom = metre >> 16;
    }
    return true;
}

void Reader::headerBlockCloses()
{
    if (m_headerDepth > 0)
        --m_headerDepth;
    else if (m_headerDepth < 0)
        ++m_headerDepth;
    if (m_headerDepth < m_tempoDepth)
        m_tempoDepth = 0;
}

// `MARKER number position name flags colour ...`. Flags with bit 0 mark a region: the first
// such line of a number opens it, the next one of that number gives its end.
bool Reader::marker(Bytes line)
{
    Bytes v[5];
    SplitValues(line, v, 5);
    const qint32 number = LenientInteger(v[0]);
    const float position = LenientSingle(v[1]);
    const qint32 flags = LenientInteger(v[3]);
    if (!(flags & 1)) {
        MarkerRec &m = m_model.Markers.emplace_back();
        m.Number = number;
        m.Position = position;
        m.Name = decode(v[2]);
        m.Color = ColorText(LenientInteger(v[4]), m_rgbColors);
        return true;
    }
    const auto open = m_openRegions.find(number);
    if (open != m_openRegions.end()) {
        m_model.Regions[*open].End = position;
        m_openRegions.erase(open);
        return true;
    }
    m_openRegions.insert(number, m_model.Regions.size());
    RegionRec &r = m_model.Regions.emplace_back();
    r.Number = number;
    r.Start = r.End = position;
    r.Name = decode(v[2]);
    r.Color = ColorText(LenientInteger(v[4]), m_rgbColors);
    return true;
}

} // namespace mixscribe::rpp
