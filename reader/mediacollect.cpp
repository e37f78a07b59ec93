#include "mediacollect.h"

#include "projectreading.h"

#include <limits>

namespace mixscribe::rpp {

MediaCollector::MediaCollector(QStringDecoder &decoder, const QString &projectFile)
    : m_decoder(decoder), m_projectFile(projectFile)
{ }

int MediaCollector::newKind(Bytes kind)
{
    const QByteArray key = QByteArray::fromRawData(kind.b, kind.size());
    const auto known = m_kindIndex.constFind(key);
    if (known != m_kindIndex.constEnd())
        return m_lastKind = *known;
    m_lastKind = int(m_kinds.size());
    m_kinds.push_back({ QByteArray(kind.b, kind.size()), Decode(m_decoder, kind) });
    m_kindIndex.insert(m_kinds.back().bytes, m_lastKind);
    return m_lastKind;
}

// Files are looked up by their bytes, so that a file met before costs neither decoding nor a
// copy; bytes that decode to a text met before (invalid UTF-8 does) share its entry.
MediaRec &MediaCollector::use(std::vector<MediaRec> &media, Bytes file, const QString &kind)
{
    const QByteArray key = QByteArray::fromRawData(file.b, file.size());
    if (m_lastMedia < 0 || key != m_lastFileBytes) {
        const auto known = m_mediaByBytes.constFind(key);
        if (known != m_mediaByBytes.constEnd()) {
            m_lastMedia = *known;
            m_lastFileBytes = known.key();
        } else {
            const QString text = Decode(m_decoder, file);
            const auto same = m_mediaByText.constFind(text);
            if (same != m_mediaByText.constEnd()) {
                m_lastMedia = *same;
            } else {
                m_lastMedia = qsizetype(media.size());
                m_mediaByText.insert(text, m_lastMedia);
                MediaRec &rec = media.emplace_back();
                rec.File = text;
                rec.Kind = kind;
                if (!m_survey)
                    m_survey = std::make_unique<MediaSurvey>(m_projectFile);
                m_survey->add(text, kind);
            }
            m_lastFileBytes = QByteArray(file.b, file.size());
            m_mediaByBytes.insert(m_lastFileBytes, m_lastMedia);
        }
    }
    MediaRec &rec = media[size_t(m_lastMedia)];
    if (rec.Uses < std::numeric_limits<int>::max())
        ++rec.Uses;
    return rec;
}

void MediaCollector::finish(ProjectModel &model)
{
    if (!m_survey)
        return;
    std::vector<MediaRec> &media = model.Media;
    MediaAnswers answers = m_survey->finish(MediaBudget);
    for (size_t i = 0; i < media.size(); ++i)
        media[i].Found = answers.found[i];
    for (auto &[index, header] : answers.headers) {
        MediaRec &rec = media[index];
        rec.Format = std::move(header.Format);
        rec.Encoding = std::move(header.Encoding);
        rec.SampleRate = header.SampleRate;
        rec.Channels = header.Channels;
        rec.Duration = header.Duration;
        rec.Problem = header.Problem.isEmpty()
            ? RateProblem(header.SampleRate, model.ProjectInfo.SampleRate)
            : std::move(header.Problem);
    }
    model.MediaUnchecked = answers.unchecked;
}

// The FILE line of the current take's source.
void Reader::takeFile(Bytes line)
{
    m_takeHasFile = true;
    const Bytes file = Value(line, 1);
    const QString &kind = m_media.kindText(m_sourceKinds.back());
    // The media list holds the takes of tracks 1 .. TrackCount only.
    if (m_itemTrack >= 1) {
        const MediaRec &rec = m_media.use(m_model.Media, file, kind);
        if (m_take == m_activeTake) {
            currentItem().Source = rec.File;
            currentItem().SourceKind = kind;
        }
    } else if (m_take == m_activeTake) {
        currentItem().Source = decode(file);
        currentItem().SourceKind = kind;
    }
}

} // namespace mixscribe::rpp
