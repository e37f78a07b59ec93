#pragma once

#include "linescan.h"
#include "mediafiles.h"
#include "projectmodel.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <vector>

namespace mixscribe::rpp {

/// What a reading gathers of the takes' sources: the shared texts of their kinds and the media
/// list, each entry made on a file's first use and asked about (whether the file is there, its
/// audio header) on a thread of its own while the reading goes on.
class MediaCollector
{
public:
    /// Files are taken against the folder of `projectFile`; names are decoded by `decoder`.
    MediaCollector(QStringDecoder &decoder, const QString &projectFile);

    /// Kinds of source repeat from item to item; one shared text serves them all. Returns its
    /// place, for kindText().
    int kindIndex(Bytes kind)
    {
        if (m_lastKind >= 0 && Same(kind, m_kinds[size_t(m_lastKind)].bytes))
            return m_lastKind;
        return newKind(kind);
    }
    const QString &kindText(int index) const { return m_kinds[size_t(index)].text; }

    /// One use of `file` (as written) by a take: its entry in `media`, made with `kind` on the
    /// file's first use.
    MediaRec &use(std::vector<MediaRec> &media, Bytes file, const QString &kind);

    /// After the last line: the answers, waited for at most MediaBudget, into the model's
    /// media list (whether each file is there, its header, its problem) and MediaUnchecked.
    /// The files' rates are compared with the project's, known only now.
    void finish(ProjectModel &model);

private:
    int newKind(Bytes kind);

    QStringDecoder &m_decoder;
    QString m_projectFile;
    struct Kind
    {
        QByteArray bytes;
        QString text;
    };
    std::vector<Kind> m_kinds;
    QHash<QByteArray, int> m_kindIndex;
    int m_lastKind = -1;
    // The media list by file as read and as decoded, and the last file met (the items of a
    // track often share one).
    QHash<QByteArray, qsizetype> m_mediaByBytes;
    QHash<QString, qsizetype> m_mediaByText;
    QByteArray m_lastFileBytes;
    qsizetype m_lastMedia = -1;
    // Whether the media files exist, and their headers, are asked while the reading goes on.
    std::unique_ptr<MediaSurvey> m_survey;
};

} // namespace mixscribe::rpp
