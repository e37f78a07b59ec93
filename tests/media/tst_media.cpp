// Media headers as the survey reads them: files of every format libsndfile writes, made here,
// and the files a handover really brings (empty, cut short, lying about their size, not files
// at all, not readable), alone and through a reading.

#include "mediafiles.h"
#include "projectmodel.h"
#include "projectreader.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <vector>

#if !defined(Q_OS_WIN)
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace mixscribe;

namespace {

// A quiet tone of `frames` frames; false when this libsndfile cannot write the format.
bool WriteAudio(const QString &path, int format, int rate, int channels, sf_count_t frames)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // Asks the library first whether it knows this mix of container, codec, rate and channels,
    // since builds differ in their codecs. headers() turns a false into a skipped row, not a
    // failed one.
    if (!sf_format_check(&info))
        return false;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    // Samples are interleaved, so the buffer holds frames times channels: half a second at 48000
    // Hz in 6 channels is 24000 * 6 = 144000 floats.
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f * float(std::sin(double(i) * 0.05));
    // The count returned is in frames, not samples. It is kept in `ok` so that the file is closed
    // even after a short write, and a failed close also counts as a failure.
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

// Replaces what the path held. An empty array writes 0 bytes, which equals its size, so it
// succeeds and leaves a file of zero bytes.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, the same as an empty file. Callers that go on
// to patch a WAV notice it because DataSizeAt() then returns -1.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 16-bit mono WAV of `seconds` at 8000 Hz.
bool WriteWav(const QString &path, int seconds)
{
    return WriteAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, sf_count_t(8000) * seconds);
}

// Where the "data" chunk's size sits in a WAV written by libsndfile.
qsizetype DataSizeAt(const QByteArray &wav)
{
    // The size follows the four letters of the chunk's name and the samples follow the size. With
    // a 44-byte header the name is at 36, the size at 40 and the first sample at 44.
    const qsizetype data = wav.indexOf("data");
    return data < 0 ? -1 : data + 4;
}

// Overwrites four bytes that must already exist, lowest byte first: 0xfffffff0 is stored as f0 ff
// ff ff.
void PutLe32(QByteArray &bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

// What hostile() puts at the path before reading it. Garbage and GarbageVideo write the same bytes
// and differ in the kind their rows pass along.
enum Hostile { Empty, Truncated, ClaimsFourGb, Garbage, GarbageVideo, Folder, Fifo, Unreadable };

} // namespace

// Lets a test data column carry the enum. It has to stand outside the namespace and before the
// first use as a column type.
Q_DECLARE_METATYPE(Hostile)

class tst_Media : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row that the slot of the same name with _data adds; the
    // last two slots have no rows and run once.
    void headers_data();
    void headers();
    void hostile_data();
    void hostile();
    void throughReading();
    void bound();
};

void tst_Media::headers_data()
{
    // Names and types of the columns must match the QFETCH lines in headers(), or the fetch fails
    // when the test runs.
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("formatText");
    QTest::addColumn<QString>("encoding");
    // Lossy codecs pad or trim the ends a little.
    QTest::addColumn<double>("slack");
    // The default slack asks for an exact length. That works because the rates are even: 22050 Hz
    // gives 11025 frames, exactly 0.5 s.
    const auto row = [](const char *name, int format, int rate, int channels, const char *text,
                         const char *encoding, double slack = 1e-9) {
        QTest::newRow(name) << format << rate << channels << QString::fromUtf8(text)
                            << QString::fromUtf8(encoding) << slack;
    };
    row("WAV 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, "WAV", "16-bit");
    row("WAV 8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1, "WAV", "8-bit");
    // The extensible variant of WAV is expected under the plain name "WAV", while RF64 and W64
    // below keep names of their own.
    row("WAVEX 24-bit 5.1", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 48000, 6, "WAV", "24-bit");
    row("WAV u-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, "WAV", "U-Law");
    row("RF64 32-bit float", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 96000, 2, "RF64", "32-bit float");
    row("W64 64-bit float", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, 48000, 1, "W64", "64-bit float");
    row("AIFF 8-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 44100, 1, "AIFF", "8-bit");
    row("AIFF 32-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 88200, 2, "AIFF", "32-bit");
    row("CAF 24-bit", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 48000, 4, "CAF", "24-bit");
    row("FLAC 24-bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, "FLAC", "24-bit");
    row("FLAC 16-bit mono", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 32000, 1, "FLAC", "16-bit");
    row("Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, "Ogg", "Vorbis", 0.05);
    row("Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, "Ogg", "Opus", 0.05);
    // Container and codec share one name here. The slack accepts 0.4 to 0.6 s, twice the room
    // given to the two Ogg rows.
    row("MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, "MP3", "MP3", 0.1);
    // Another container: the library's own name.
    row("AU", SF_FORMAT_AU | SF_FORMAT_PCM_16, 44100, 2, "AU (Sun/NeXT)", "16-bit");
}

// Makes a file of the row's format, reads its header back from disk and then from memory, and
// expects the same facts both ways.
void tst_Media::headers()
{
    QFETCH(int, format);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QString, formatText);
    QFETCH(QString, encoding);
    QFETCH(double, slack);
    QTemporaryDir dir;
    // The extension names no format, and the kind passed below is "WAVE" for FLAC and MP3 too, so
    // the format can only be learnt from the content.
    const QString path = dir.filePath(QStringLiteral("take.audio"));
    // Half a second.
    if (!WriteAudio(path, format, rate, channels, rate / 2))
        QSKIP("this libsndfile cannot write the format");
    const MediaHeader header = ReadMediaHeader(path, QStringLiteral("WAVE"));
    QCOMPARE(header.Format, formatText);
    QCOMPARE(header.Encoding, encoding);
    QCOMPARE(header.SampleRate, rate);
    QCOMPARE(header.Channels, channels);
    QVERIFY2(
        std::abs(header.Duration - 0.5) <= slack, qPrintable(QString::number(header.Duration)));
    // No project rate is given to this call, so a file of 44100 Hz has nothing to disagree with.
    // throughReading() covers the case where it does.
    QCOMPARE(header.Problem, QString());

    // The same bytes in memory, as the fuzz target reads them.
    const QByteArray bytes = ReadBytes(path);
    // Here the kind is empty as well. The result is compared with the one from disk, not with the
    // row, so the slack of lossy codecs plays no part.
    const MediaHeader inMemory = ReadMediaHeader(bytes.constData(), bytes.size(), QString());
    QCOMPARE(inMemory.Format, header.Format);
    QCOMPARE(inMemory.Encoding, header.Encoding);
    QCOMPARE(inMemory.Duration, header.Duration);
}

void tst_Media::hostile_data()
{
    QTest::addColumn<Hostile>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("problem");
    const auto row = [](const char *name, Hostile file, const char *kind, const char *format,
                         double duration, const char *problem) {
        QTest::newRow(name) << file << QString::fromLatin1(kind) << QString::fromLatin1(format)
                            << duration << QString::fromLatin1(problem);
    };
    // A file of zero bytes is a problem whatever the kind says; for a video it is the one problem
    // these rows expect.
    row("zero bytes", Empty, "WAVE", "", 0, "empty file");
    row("zero bytes of a video", Empty, "VIDEO", "", 0, "empty file");
    // What the file really holds, not what its header claims.
    row("truncated WAV", Truncated, "WAVE", "WAV", 1, "");
    row("WAV claiming 4 GB", ClaimsFourGb, "WAVE", "WAV", 1, "");
    // The same bytes under three kinds must give the same answer: the kind in the project does not
    // make the content readable.
    row("garbage as WAVE", Garbage, "WAVE", "", 0, "not readable as audio");
    row("garbage as MP3", Garbage, "MP3", "", 0, "not readable as audio");
    row("garbage as FLAC", Garbage, "FLAC", "", 0, "not readable as audio");
    // Bytes that are no audio are no problem when the project calls the file a video: no details
    // and no complaint.
    row("a video", GarbageVideo, "VIDEO", "", 0, "");
    row("folder named .wav", Folder, "WAVE", "", 0, "");
    // Opening a FIFO for reading normally waits for a writer, and none comes here. The row passes
    // only if the call returns without that wait.
    row("FIFO named .wav", Fifo, "WAVE", "", 0, "");
    row("no read permission", Unreadable, "WAVE", "", 0, "not readable as audio");
}

void tst_Media::hostile()
{
    QFETCH(Hostile, file);
    QFETCH(QString, kind);
    QFETCH(QString, format);
    QFETCH(double, duration);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    switch (file) {
    case Empty:
        QVERIFY(WriteBytes(path, QByteArray()));
        break;
    case Truncated: {
        // The header goes on claiming 10 s, or 160000 bytes, after the cut below.
        QVERIFY(WriteWav(path, 10));
        QByteArray wav = ReadBytes(path);
        const qsizetype size = DataSizeAt(wav);
        QVERIFY(size > 0);
        // Keeps the header, the 4 bytes of the size and 16000 bytes of samples: at 2 bytes a frame
        // and 8000 frames a second that is 1 s, the duration the row expects.
        wav.truncate(size + 4 + 16000);
        QVERIFY(WriteBytes(path, wav));
        break;
    }
    case ClaimsFourGb: {
        QVERIFY(WriteWav(path, 1));
        QByteArray wav = ReadBytes(path);
        const qsizetype size = DataSizeAt(wav);
        QVERIFY(size > 0);
        // Offset 4 holds the size of the whole RIFF. Both sizes are raised to nearly 4 GB while
        // 16000 bytes of samples exist. Believing the second would give about 268435 s in place of
        // 1.
        PutLe32(wav, 4, 0xfffffff0u);
        PutLe32(wav, size, 0xffffffe0u);
        QVERIFY(WriteBytes(path, wav));
        break;
    }
    case Garbage:
    case GarbageVideo:
        // 30 characters repeated 40 times make 1200 bytes, so the file is not empty and the answer
        // has to come from its content.
        QVERIFY(WriteBytes(path, QByteArray("this is no audio file at all; ").repeated(40)));
        break;
    case Folder:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("take.wav")));
        break;
    case Fifo:
#if defined(Q_OS_WIN)
        QSKIP("no FIFOs in the file system here");
#else
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        break;
    case Unreadable:
#if defined(Q_OS_WIN)
        QSKIP("no read permission to take away here");
#else
        // The file must be written before the permission goes, and it is a good WAV, so the
        // permission alone can cause the problem.
        QVERIFY(WriteWav(path, 1));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        // Permission bits do not stop root. The probe finds that out by trying, and the row is
        // skipped.
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user (root?) reads a file without read permission anyway");
#endif
        break;
    }
    const MediaHeader header = ReadMediaHeader(path, kind);
    QCOMPARE(header.Format, format);
    QCOMPARE(header.Problem, problem);
    QVERIFY2(
        std::abs(header.Duration - duration) < 1e-9, qPrintable(QString::number(header.Duration)));
    // Without a format the other details must be at their empty values too, so that no half-read
    // header passes as one that was read.
    if (format.isEmpty()) {
        QCOMPARE(header.SampleRate, 0);
        QCOMPARE(header.Channels, 0);
        QCOMPARE(header.Encoding, QString());
    }
}

// Through a reading, against the project's rate, known only after its header lines: every file
// gives its details or its problem, and the reading never fails.
void tst_Media::throughReading()
{
    QTemporaryDir dir;
    // Creates "Audio" along the way, which the files below need, and a folder whose name looks
    // like a sound file.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Audio/folder.wav")));
    const QString audio = dir.filePath(QStringLiteral("Audio/"));
    QVERIFY(WriteAudio(
        audio + QStringLiteral("cd.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100));
    // The one readable sound at the project's 48000 Hz, hence the one without a rate message.
    // 24000 frames make 0.5 s.
    QVERIFY(WriteAudio(
        audio + QStringLiteral("mono.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, 24000));
    QVERIFY(WriteAudio(
        audio + QStringLiteral("float.aif"), SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 96000, 2, 9600));
    QVERIFY(WriteBytes(audio + QStringLiteral("failed download.wav"), QByteArray()));
    QVERIFY(WriteBytes(audio + QStringLiteral("clip.mp4"), QByteArray(4096, 'v')));
#if !defined(Q_OS_WIN)
    QCOMPARE(::mkfifo(QFile::encodeName(audio + QStringLiteral("pipe.wav")).constData(), 0600), 0);
#endif
    QByteArray text = "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1\nSAMPLERATE 48000 0 0\n";
    // One path uses a backslash, as projects saved on Windows do, and the last three name things
    // that must count as not found: a pipe, a folder and nothing at all.
    const char *const sources[][2] = { { "WAVE", "Audio/cd.wav" }, { "FLAC", "Audio\\mono.flac" },
        { "WAVE", "Audio/float.aif" }, { "WAVE", "Audio/failed download.wav" },
        { "VIDEO", "Audio/clip.mp4" }, { "WAVE", "Audio/pipe.wav" }, { "WAVE", "Audio/folder.wav" },
        { "WAVE", "Audio/missing.wav" } };
    text += "<TRACK\n";
    for (const auto &source : sources)
        text += QByteArray("<ITEM\n<SOURCE ") + source[0] + "\nFILE \"" + source[1] + "\"\n>\n>\n";
    text += ">\n";
    const QString project = dir.filePath(QStringLiteral("song.rpp"));
    QVERIFY(WriteBytes(project, text));
    ProjectModel model;
    const ReadResult r = ReadProject(model, project);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QStringList got;
    for (const MediaRec &m : model.Media)
        got << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(m.Found)
                   .arg(m.Header().Format, m.Header().Encoding)
                   .arg(m.Header().SampleRate)
                   .arg(m.Header().Channels)
                   .arg(m.Header().Duration)
                   .arg(m.Header().Problem);
    // The first field is Found. The video is found but has no details. The pipe's line also holds
    // on Windows, where no pipe is made and the name is simply missing.
    const QStringList expected { QStringLiteral(
                                     "1|WAV|16-bit|44100|2|1|44100 Hz in a 48000 Hz project"),
        QStringLiteral("1|FLAC|24-bit|48000|1|0.5|"),
        QStringLiteral("1|AIFF|32-bit float|96000|2|0.1|96000 Hz in a 48000 Hz project"),
        QStringLiteral("1|||0|0|0|empty file"), QStringLiteral("1|||0|0|0|"),
        QStringLiteral("0|||0|0|0|"), QStringLiteral("0|||0|0|0|"), QStringLiteral("0|||0|0|0|") };
    QCOMPARE(got, expected);
    // Zero means that each header got its answer in time, so the empty details above are results
    // and not lost waits.
    QCOMPARE(model.MediaUnchecked, 0);
}

// A slow share: answers that take longer than the bound leave headers unread (counted, never
// guessed) or files unanswered (not found), and the reading still ends.
void tst_Media::bound()
{
    QTemporaryDir dir;
    // The project's rate equals that of WriteWav(), so a header that was read brings no rate
    // message.
    QByteArray text = "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1\nSAMPLERATE 8000 0 0\n<TRACK\n";
    const int files = 16;
    for (int n = 0; n < files; ++n) {
        const QByteArray name = "take" + QByteArray::number(n) + ".wav";
        QVERIFY(WriteWav(dir.filePath(QString::fromLatin1(name)), 1));
        text += "<ITEM\n<SOURCE WAVE\nFILE \"" + name + "\"\n>\n>\n";
    }
    text += ">\n";
    const QString project = dir.filePath(QStringLiteral("song.rpp"));
    QVERIFY(WriteBytes(project, text));
    // The delays are shared by all readings of the process. The guard is set before they change,
    // so a failed check that leaves the function early still puts them back.
    const auto reset = qScopeGuard([] {
        MediaSurvey::SetDelaysForTesting(
            std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    });

    // Each header takes a third of a second: the bound ends the wait for most of them.
    MediaSurvey::SetDelaysForTesting(std::chrono::milliseconds(0), std::chrono::milliseconds(330));
    ProjectModel model;
    ReadResult r = ReadProject(model, project);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QCOMPARE(int(model.Media.size()), files);
    int read = 0;
    for (const MediaRec &m : model.Media) {
        QVERIFY(m.Found);
        if (!m.Header().Format.isEmpty()) {
            ++read;
            QCOMPARE(m.Header().Duration, 1.0);
        } else {
            // A header still unread when the wait ends keeps its empty values and brings no
            // problem text; the count below is what reports it.
            QCOMPARE(m.Header().Problem, QString());
            QCOMPARE(m.Header().SampleRate, 0);
        }
    }
    // Asks only that some were left out. How many were read depends on the machine, and the next
    // line ties the counter to that number.
    QVERIFY2(read < files, qPrintable(QString::number(read)));
    QCOMPARE(model.MediaUnchecked, files - read);

    // Each question whether a file is there takes half a second: those unanswered count as
    // missing, not as unchecked.
    MediaSurvey::SetDelaysForTesting(std::chrono::milliseconds(500), std::chrono::milliseconds(0));
    r = ReadProject(model, project);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    int found = 0;
    for (const MediaRec &m : model.Media) {
        found += m.Found ? 1 : 0;
        if (!m.Found)
            QCOMPARE(m.Header().Format, QString());
    }
    // Those answered before the bound count, though their batch was not done.
    QVERIFY2(found > 0 && found < files, qPrintable(QString::number(found)));
    // A file found just before the bound may still lack its header, so the counter can be above 0,
    // but it must not include files that were never found.
    QVERIFY(model.MediaUnchecked <= found);
}

// Supplies a main() without a GUI. The generated file below is included because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_Media)
#include "tst_media.moc"
