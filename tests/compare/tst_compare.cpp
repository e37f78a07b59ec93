// The comparison of two models built in code: how entries are matched, which changes each edit
// gives, their order, and the JSON and page that render them.

#include "projectreader.h"
#include "sessioncompare.h"

#include <QLocale>
#include <QTest>
#include <QUuid>

#include <functional>

using namespace mixscribe;

using Edit = std::function<void(ProjectModel &)>;
// Lets a function be a cell of a data table and be fetched again with QFETCH. QTest checks a
// cell's type against its column, so a lambda has to become an Edit before it is streamed in:
// either spelled out as Edit([](ProjectModel &m) { ... }) or converted by a parameter of that
// type.
Q_DECLARE_METATYPE(Edit)

namespace {

// One line of text per change, so that a test can state what it expects as a string: "track
// changed 2 Gtr Volume 1 -> 0.5 [0.00db -> -6.00db]". The values as stored come first, the texts
// for the reader in brackets.
QString Describe(const Change &c)
{
    // The name is added even when it is empty, so a change of the project itself has two spaces
    // after its track number: "project changed 0  Tempo 120 -> 97.5". The expected strings below
    // count on both.
    QString s = ScopeText(c.Scope) + QLatin1Char(' ') + KindText(c.Kind) + QLatin1Char(' ')
        + QString::number(c.Track) + QLatin1Char(' ') + c.Name;
    // Three shapes: a field with its two values; values without a field, as for a moved track
    // ("from 3 to 1 [3 to 1]"); and neither, as for entries added or removed and for a moved
    // effect. The arg() overload with several strings fills the places in one pass, so a "%1"
    // inside a value stays as it is.
    if (!c.Field.isEmpty())
        s += QStringLiteral(" %1 %2 -> %3 [%4 -> %5]")
                 .arg(c.Field, c.Old, c.New, c.OldText, c.NewText);
    else if (!c.Old.isEmpty() || !c.New.isEmpty())
        s += QStringLiteral(" from %1 to %2 [%3 to %4]").arg(c.Old, c.New, c.OldText, c.NewText);
    // Added after the values whatever the shape, so a moved or added effect shows it too: "fx
    // added 2 ReaGate named gate".
    if (!c.CustomName.isEmpty())
        s += QStringLiteral(" named ") + c.CustomName;
    return s;
}

// Keeps the order of the changes, as that order is part of what the tests check.
QStringList Describe(const ChangeList &changes)
{
    QStringList list;
    for (const Change &c : changes)
        list << Describe(c);
    return list;
}

// Tracks from a line such as "A@1 >b >c D": one word per track, a '>' for each folder it lies
// in (its parent is the nearest track before it one level up), "@g" its GUID "{g}".
ProjectModel Tracks(const QString &layout)
{
    ProjectModel m;
    // Used as a stack: the entry at index d is the number of the latest track at depth d on the
    // current path. For "F >f1 >f2" it is [1] after F, [1, 2] after f1 and [1, 3] after f2.
    std::vector<int> open; // the folder at each depth
    for (const QString &word : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        int depth = 0;
        // A word needs at least one character after its '>' signs; one made of them alone would be
        // read past its end.
        while (word[depth] == QLatin1Char('>'))
            ++depth;
        const QString rest = word.mid(depth);
        const qsizetype at = rest.indexOf(QLatin1Char('@'));
        // Tracks number from 1, which leaves 0 free to mean "no parent".
        const int t = ++m.TrackCount;
        TrackRec &track = m.Tracks(t);
        track.Name = at < 0 ? rest : rest.left(at);
        if (at >= 0)
            track.Guid = QLatin1Char('{') + rest.mid(at + 1) + QLatin1Char('}');
        // Drops the folders at this depth and below, so that the last one left is the parent. A
        // word two levels deeper than the one before it, as in "A >>b", gets zeros filled in and
        // so ends up with no parent.
        open.resize(size_t(depth));
        track.Depth = depth;
        track.Parent = depth > 0 ? open[size_t(depth - 1)] : 0;
        // A track becomes a folder through its first child, never by itself. Moving a child in a
        // layout can therefore also change this flag on other tracks, which tracksMatch filters
        // out.
        if (track.Parent > 0)
            m.Tracks(track.Parent).IsGroup = FlagTrue;
        open.push_back(t);
    }
    return m;
}

// Without a GUID the effect can be matched by kind and name alone. The fields not set here keep
// the defaults of the record, and the tests of single fields start from those defaults.
FxRec Effect(const QString &name, const QString &guid = QString())
{
    FxRec fx;
    fx.Kind = QStringLiteral("VST");
    fx.Name = name;
    fx.File = name.toLower() + QStringLiteral(".dll");
    fx.Guid = guid;
    return fx;
}

void AddFx(ProjectModel &m, int t, const FxRec &fx)
{
    // Raises the count first and writes to the slot with that number, so the first effect of a
    // track is number 1. A slot left over from a count lowered earlier is overwritten as a whole.
    m.Fx(t, ++m.Tracks(t).FxCount) = fx;
}

// Appends an item to track `t` and returns it for the caller to fill in. With no tag the GUID
// stays null, and the item has to be matched by its name.
ItemRec &AddItem(ProjectModel &m, int t, const QString &name, const QString &guid = QString())
{
    ItemRec &item = m.Items(t, ++m.Tracks(t).ItemCount);
    // The slot may still hold an item if the count was lowered before, so it starts again from the
    // defaults.
    item = ItemRec();
    item.Name = name;
    // A tag stands for an item's GUID: the same tag, the same GUID.
    if (!guid.isEmpty())
        item.Guid = QUuid::createUuidV5(QUuid(), guid);
    item.Takes = 1;
    return item;
}

// A receive on `to` from `from`, with the send mirrored on `from` as the reader makes it.
RouteRec &AddReceive(ProjectModel &m, int to, int from)
{
    // Sends and receives share one list per track, told apart by their direction. After
    // AddReceive(m, 2, 3) on fresh tracks, route 1 of track 3 is the send to "2" and route 1 of
    // track 2 is the receive from "3".
    RouteRec &send = m.Routes(from, ++m.Tracks(from).RouteCount);
    send = RouteRec();
    send.Direction = QStringLiteral("S");
    send.PeerTrack = QString::number(to);
    send.Volume = 1;
    // This side is the one returned and the one whose edits CompareModels reports; the send above
    // is there to show that its copy stays out of the list.
    RouteRec &receive = m.Routes(to, ++m.Tracks(to).RouteCount);
    receive = RouteRec();
    receive.Direction = QStringLiteral("R");
    receive.PeerTrack = QString::number(from);
    receive.Volume = 1;
    return receive;
}

// `fx` and `receive` are numbers from 1 within the envelope's own track, with 0 for none;
// `parameter` is -1 for none. They are positions and not identities, so a test that reorders the
// effects of a track has to adjust them by hand.
EnvelopeRec Envelope(
    const QString &name, int points, int fx = 0, int parameter = -1, int receive = 0)
{
    EnvelopeRec env;
    env.Name = name;
    env.Points = points;
    env.Fx = fx;
    env.Parameter = parameter;
    env.Receive = receive;
    return env;
}

// A session with one of everything that is compared: a folder "Bus" holding "Gtr", which has
// two effects, an item, a receive from "Vox", a hardware output and three envelopes.
ProjectModel Session()
{
    // Gives Bus number 1, Gtr number 2 and Vox number 3, with Gtr's parent being 1. The expected
    // lines of the tables below name tracks by these numbers.
    ProjectModel m = Tracks(QStringLiteral("Bus@B >Gtr@G Vox@V"));
    ProjectInfoRec &p = m.ProjectInfo;
    p.ProjectFile = QStringLiteral("/music/song.rpp");
    p.Notes = QStringLiteral("|mix 3");
    p.Version = QStringLiteral("0.1");
    p.SampleRate = QStringLiteral("48000");
    // At 120 beats a minute in 4/4 a beat lasts half a second and a bar two seconds. The bar
    // positions expected below follow from that: 10 s is 20 beats, or five full bars, hence "bar
    // 6.1.00".
    p.Tempo = 120;
    p.TimeSigNum = 4;
    p.TimeSigDenom = 4;
    p.ReaperVersion = QStringLiteral("7.27/linux-x86_64");
    p.SavedAt = 1734870000;
    p.MasterVolume = 1;
    p.MasterPan = 0;
    m.MasterFx.push_back(Effect(QStringLiteral("ReaLimit"), QStringLiteral("{ML}")));
    // The default volume of a record is not 1: an unset one shows as "-inf" in
    // changesComeInPageOrder. Setting it here makes the volume edits start from 0.00db.
    for (int t = 1; t <= 3; ++t)
        m.Tracks(t).Volume = 1;
    AddFx(m, 2, Effect(QStringLiteral("ReaEQ"), QStringLiteral("{F1}")));
    AddFx(m, 2, Effect(QStringLiteral("ReaComp"), QStringLiteral("{F2}")));
    ItemRec &item = AddItem(m, 2, QStringLiteral("gtr take"), QStringLiteral("{I1}"));
    item.Position = 1;
    item.Length = 2;
    item.Volume = 1;
    item.Source = QStringLiteral("gtr.wav");
    item.SourceKind = QStringLiteral("WAVE");
    // The receive envelope below refers to this receive as number 1, and its source Vox gives both
    // of them their names in the changes.
    AddReceive(m, 2, 3);
    HwOutRec out;
    out.Volume = 1;
    m.Tracks(2).HardwareOutputs.push_back(out);
    // The tables reach these by index: 0 is the track's volume, 1 belongs to parameter 2 of the
    // first effect (ReaEQ), 2 to the first receive. New ones are best put at the end.
    m.Tracks(2).Envelopes
        = { Envelope(QStringLiteral("Volume"), 3), Envelope(QStringLiteral("Parameter"), 4, 1, 2),
              Envelope(QStringLiteral("Receive Volume"), 2, 0, -1, 1) };
    // The leading 1 is the marker's number, by which markers are matched; the region below
    // likewise has number 1 of its own.
    m.Markers.push_back(MarkerRec { 1, 0, QStringLiteral("Intro"), QString() });
    m.Regions.push_back(RegionRec { 1, 10, 20, QStringLiteral("Chorus"), QString() });
    m.TempoChanges.push_back(TempoChangeRec { 0, 120, QStringLiteral("Jump"), 4, 4 });
    MediaRec media;
    media.File = QStringLiteral("gtr.wav");
    media.Kind = QStringLiteral("WAVE");
    media.Uses = 1;
    media.Found = true;
    m.Media.push_back(media);
    m.Render.Format = QStringLiteral("WAV");
    m.Render.BitDepth = 24;
    m.Render.Channels = 2;
    m.Render.Bounds = QStringLiteral("Entire project");
    // Matched by its key, so an edit of the value is a change, while an edit of the key is an
    // entry removed and another added.
    m.Render.Metadata.push_back({ QStringLiteral("ID3:TIT2"), QStringLiteral("Harbour") });
    return m;
}

} // namespace

// Most tests build two models, compare them and check the outcome as the lines Describe makes. The
// tables come in two kinds: tracksMatch takes both models from layout strings, while the two
// tables of edits apply a function to a copy of Session and compare it with an untouched one. The
// JSON and page tests come last and check the rendering apart from the matching.
class tst_Compare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void sameSessionGivesNoChange();
    void twoReadingsOfOneFileGiveNoChange();

    void tracksMatch_data();
    void tracksMatch();

    void everyFieldIsCompared_data();
    void everyFieldIsCompared();

    void entriesOfATrack_data();
    void entriesOfATrack();

    void changesComeInPageOrder();

    void jsonHasTheKeysInOrder();
    void pageTokensAndEscaping();
    void pageWithoutChangesAndWithoutSection();
};

// QTest calls this once before the other tests. Numbers formatted with the default locale would
// otherwise follow the machine, with a decimal comma in place of the point that the expected
// strings have.
void tst_Compare::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Both sides are built by separate calls, so equality has to come from the contents. The two empty
// models at the end check that having nothing to match gives no change either.
void tst_Compare::sameSessionGivesNoChange()
{
    const ProjectModel a = Session();
    ProjectModel b = Session();
    // What is no part of the session: where it lies and when it was saved.
    b.ProjectInfo.ProjectFile = QStringLiteral("/tmp/git-blob-1234.rpp");
    // A later save of an unchanged session moves this time on, and that alone must not make the
    // session look edited.
    b.ProjectInfo.SavedAt = 1734999999;
    QCOMPARE(Describe(CompareModels(a, b)), QStringList());
    QCOMPARE(Describe(CompareModels(ProjectModel(), ProjectModel())), QStringList());
}

void tst_Compare::twoReadingsOfOneFileGiveNoChange()
{
    const QString sample = QStringLiteral(RESOURCES_DIR "/samples/sample.rpp");
    ProjectModel a, b;
    QVERIFY(ReadProject(a, sample).ok());
    QVERIFY(ReadProject(b, sample).ok());
    // A sample read as empty would equal itself and let the test pass with nothing compared.
    QVERIFY(a.TrackCount > 5);
    QCOMPARE(Describe(CompareModels(a, b)), QStringList());
    // A reused model (entries beyond the counts kept from an earlier, larger reading) too.
    ProjectModel reused = Session();
    // The model already holds effects, envelopes, markers and render settings of Session. Whatever
    // of these a reading left standing within the counts would show as a change against the fresh
    // model `a`.
    QVERIFY(ReadProject(reused, sample).ok());
    QCOMPARE(Describe(CompareModels(a, reused)), QStringList());
}

// Each row gives the old and the new layout and the changes between them. A moved, changed or
// added track carries its number in the new file, a removed one its number in the old file.
void tst_Compare::tracksMatch_data()
{
    QTest::addColumn<QString>("oldTracks");
    QTest::addColumn<QString>("newTracks");
    QTest::addColumn<QStringList>("changes");

    // In the new file the old numbers run 3, 1, 2. A and B keep their order to each other, so C is
    // the one reported as moved, although the numbers of the other two shifted as well. The GUID
    // also ties Bee to B in spite of the new name.
    QTest::newRow("renamed and moved, by GUID")
        << "A@1 B@2 C@3"
        << "C@3 A@1 Bee@2"
        << QStringList { "track moved 1 C from 3 to 1 [3 to 1]",
               "track changed 3 Bee Name B -> Bee [B -> Bee]" };
    QTest::newRow("GUIDs on one side only: by name") << "A B"
                                                     << "A@1 B@2" << QStringList();
    // The new A has a GUID the old file does not know, and neither the differing GUID nor the
    // fallback to the name is reported as a change.
    QTest::newRow("GUID not found: by name") << "A@1 B@2"
                                             << "A@7 B@2" << QStringList();
    // With neither a GUID nor a common name there is nothing to tie B to C, so the rename appears
    // as two tracks. The removed one comes first.
    QTest::newRow("renamed without GUIDs")
        << "A B"
        << "A C" << QStringList { "track removed 2 B", "track added 2 C" };
    // The first A pairs with the first A and the second with the one now third, so the old numbers
    // run 1, 3, 2. Keeping either 1, 2 or 1, 3 in place would do; the row fixes that the track
    // later in the old file counts as moved, here B.
    QTest::newRow("same names in order of occurrence")
        << "A A B"
        << "A B A" << QStringList { "track moved 2 B from 3 to 2 [3 to 2]" };
    // The second track with a GUID already seen goes by name.
    QTest::newRow("GUID seen twice") << "A@1 B@1"
                                     << "A@1 X B@1" << QStringList { "track added 2 X" };
    // The first tracks with the GUID pair up, which makes A renamed to B. The second ones go by
    // name, and as the old B and the new A find no free partner of their name, one is removed and
    // the other added.
    QTest::newRow("GUID seen twice, names swapped")
        << "A@1 B@1"
        << "B@1 A@1"
        << QStringList { "track changed 1 B Name A -> B [A -> B]", "track removed 2 B",
               "track added 2 A" };
    // Either track could be called the moved one. The row pins down the choice, so that the same
    // two files give the same list again.
    QTest::newRow("swap of neighbours: the later one moved")
        << "A@1 B@2"
        << "B@2 A@1" << QStringList { "track moved 1 B from 2 to 1 [2 to 1]" };
    // Six tracks keep their order and one does not. Comparing plain numbers would report seven
    // moves, since B to G each went up by one.
    QTest::newRow("one track moved far down")
        << "A B C D E F G"
        << "B C D E F G A" << QStringList { "track moved 7 A from 1 to 7 [1 to 7]" };
    QTest::newRow("one track moved far up")
        << "A B C D E F G"
        << "G A B C D E F" << QStringList { "track moved 1 G from 7 to 1 [7 to 1]" };
    // Five tracks stay in order against the three of the folder, so the smaller group is the one
    // that moved. The children are listed one by one with their own numbers.
    QTest::newRow("folder moved with its children")
        << "A B C D E F >f1 >f2"
        << "F >f1 >f2 A B C D E"
        << QStringList { "track moved 1 F from 6 to 1 [6 to 1]",
               "track moved 2 f1 from 7 to 2 [7 to 2]", "track moved 3 f2 from 8 to 3 [8 to 3]" };
    // Every parent number inside goes up by one, from 1 to 2 for `a` and `b`. No change is
    // expected, so parents have to be compared as matched tracks and not as numbers.
    QTest::newRow("track inserted above a folder changes nothing inside")
        << "F@1 >a@2 >b@3"
        << "N@4 F@1 >a@2 >b@3" << QStringList { "track added 1 N" };
    // The top level is an empty text, which leaves two spaces before the arrow here and after it
    // in the next row.
    QTest::newRow("track put into a folder")
        << "F >a b"
        << "F >a >b" << QStringList { "track changed 3 b Parent  -> F [ -> F]" };
    // Both lines say track 1: the removed F by its old number, the remaining `a` by its new one.
    QTest::newRow("folder gone: its track at the top level")
        << "F >a"
        << "a" << QStringList { "track removed 1 F", "track changed 1 a Parent F ->  [F -> ]" };
    // The names on both sides are equal and yet the parent changed, from the folder with GUID 1 to
    // the one with GUID 3. A comparison of the parents' names would miss it.
    QTest::newRow("moved to another folder of the same name")
        << "F@1 >a@2 F@3"
        << "F@1 F@3 >a@2"
        << QStringList { "track moved 2 F from 3 to 2 [3 to 2]",
               "track changed 3 a Parent F -> F [F -> F]" };
    // A removed track comes at the place it had among its neighbours: A before B, C between B and
    // D. Nothing is said of B and D, whose numbers shifted only because of the gaps.
    QTest::newRow("removed tracks where they stood")
        << "A B C D"
        << "B D" << QStringList { "track removed 1 A", "track removed 3 C" };
    QTest::newRow("removed and added at the end")
        << "A B"
        << "A C D" << QStringList { "track removed 2 B", "track added 2 C", "track added 3 D" };
}

void tst_Compare::tracksMatch()
{
    QFETCH(QString, oldTracks);
    QFETCH(QString, newTracks);
    QFETCH(QStringList, changes);
    const ProjectModel a = Tracks(oldTracks);
    const ProjectModel b = Tracks(newTracks);
    QStringList got;
    for (const Change &c : CompareModels(a, b)) {
        // Folder flags follow from the layout; only the matching is judged here.
        if (c.Field != QLatin1StringView("IsGroup"))
            got << Describe(c);
    }
    // Joined to one text so that a failure shows both lists in full.
    QCOMPARE(got.join(QLatin1Char('\n')), changes.join(QLatin1Char('\n')));
}

// A row makes one edit to a copy of Session and names the single line it must give, or an empty
// string when the edit must not be reported. A field newly added to the comparison needs a row
// here, and one in which Session has a value that the edit really alters.
void tst_Compare::everyFieldIsCompared_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("change");

    // The parameter of type Edit turns a plain lambda into the type of the column.
    const auto row = [](const char *name, const Edit &edit, const char *change) {
        QTest::newRow(name) << edit << QString::fromUtf8(change);
    };
    // The return type has to be spelled out as a reference: deduced, it would be a copy of the
    // track, and the edits would be lost.
    const auto track = [](ProjectModel &m) -> TrackRec & { return m.Tracks(2); };

    row(
        "notes", [](ProjectModel &m) { m.ProjectInfo.Notes = QStringLiteral("|mix 4"); },
        "project changed 0  Notes |mix 3 -> |mix 4 [|mix 3 -> |mix 4]");
    row(
        "format", [](ProjectModel &m) { m.ProjectInfo.Version = QStringLiteral("0.2"); },
        "project changed 0  Version 0.1 -> 0.2 [0.1 -> 0.2]");
    row(
        "sample rate", [](ProjectModel &m) { m.ProjectInfo.SampleRate = QStringLiteral("44100"); },
        "project changed 0  SampleRate 48000 -> 44100 [48000 -> 44100]");
    // The tempo also decides at which bar the marker, the region and the item lie, but their
    // stored positions stay the same, so this one line is the whole result.
    row(
        "tempo", [](ProjectModel &m) { m.ProjectInfo.Tempo = 97.5; },
        "project changed 0  Tempo 120 -> 97.5 [120 -> 97.5]");
    row(
        "metre", [](ProjectModel &m) { m.ProjectInfo.TimeSigNum = 7; },
        "project changed 0  TimeSigNum 4 -> 7 [4 -> 7]");
    row(
        "metre's note", [](ProjectModel &m) { m.ProjectInfo.TimeSigDenom = 8; },
        "project changed 0  TimeSigDenom 4 -> 8 [4 -> 8]");
    row(
        "REAPER version",
        [](ProjectModel &m) { m.ProjectInfo.ReaperVersion = QStringLiteral("7.28/win64"); },
        "project changed 0  ReaperVersion 7.27/linux-x86_64 -> 7.28/win64 [7.27/linux-x86_64 -> "
        "7.28/win64]");
    row(
        "master volume", [](ProjectModel &m) { m.ProjectInfo.MasterVolume = 0.5f; },
        "project changed 0  MasterVolume 1 -> 0.5 [0.00db -> -6.00db]");
    row(
        "master pan", [](ProjectModel &m) { m.ProjectInfo.MasterPan = -0.5f; },
        "project changed 0  MasterPan 0 -> -0.5 [C -> L 50%]");
    row(
        "tempo map bypassed", [](ProjectModel &m) { m.ProjectInfo.TempoMapActive = false; },
        "project changed 0  TempoMapActive true -> false [Active -> Bypassed]");
    // Hours appear from the first full hour on; below that the text starts with the minutes.
    // Unlike a position, the start time has no bar after it.
    row(
        "start time", [](ProjectModel &m) { m.ProjectInfo.StartTime = 3600; },
        "project changed 0  StartTime 0 -> 3600 [0:00.000 -> 1:00:00.000]");
    // Session does not set the ruler or the frame rate of the next row, so their old values, -1
    // and 30, are the defaults of the record.
    row(
        "ruler", [](ProjectModel &m) { m.ProjectInfo.TimeMode = 5; },
        "project changed 0  TimeMode -1 -> 5 [-1 -> 5]");
    row(
        "frame rate", [](ProjectModel &m) { m.ProjectInfo.FrameBase = 25; },
        "project changed 0  FrameBase 30 -> 25 [30 -> 25]");
    // The two zeros are equal to the == operator, and both show as "C". The row holds because the
    // values are compared as they are written, "0" against "-0".
    row(
        "negative zero is written differently",
        [](ProjectModel &m) { m.ProjectInfo.MasterPan = -0.0f; },
        "project changed 0  MasterPan 0 -> -0 [C -> C]");

    // The change goes by the name in the new file, so a rename shows the new name twice: as the
    // track's and as the new value.
    row(
        "track name", [=](ProjectModel &m) { track(m).Name = QStringLiteral("Gtr DI"); },
        "track changed 2 Gtr DI Name Gtr -> Gtr DI [Gtr -> Gtr DI]");
    row(
        "track volume", [=](ProjectModel &m) { track(m).Volume = 0.5f; },
        "track changed 2 Gtr Volume 1 -> 0.5 [0.00db -> -6.00db]");
    // 0.33f is not exactly 0.33 and would show more digits if widened to a double. The expected
    // "0.33" needs the value written with the precision of a float.
    row(
        "track pan", [=](ProjectModel &m) { track(m).Pan = 0.33f; },
        "track changed 2 Gtr Pan 0 -> 0.33 [C -> R 33%]");
    row(
        "mute", [=](ProjectModel &m) { track(m).Mute = FlagTrue; },
        "track changed 2 Gtr Mute false -> true [Off -> Mute]");
    row(
        "solo", [=](ProjectModel &m) { track(m).Solo = FlagTrue; },
        "track changed 2 Gtr Solo false -> true [Off -> Solo]");
    row(
        "folder", [=](ProjectModel &m) { track(m).IsGroup = FlagTrue; },
        "track changed 2 Gtr IsGroup false -> true [Off -> Is Group]");
    row(
        "colour", [=](ProjectModel &m) { track(m).Color = QStringLiteral("#ff8000"); },
        "track changed 2 Gtr Color  -> #ff8000 [ -> #ff8000]");
    row(
        "armed", [=](ProjectModel &m) { track(m).RecArm = FlagTrue; },
        "track changed 2 Gtr RecArm false -> true [Off -> Armed]");
    // The sum is 1026: a pair of inputs starting at channel 2 counted from 0, which for the reader
    // is 3/4.
    row(
        "input", [=](ProjectModel &m) { track(m).RecInput = 1024 + 2; },
        "track changed 2 Gtr RecInput -1 -> 1026 [None -> Inputs 3/4]");
    // 63 shifted by five bits is 2016, and with 4096 that makes 6112. The lower five bits hold the
    // channel and are 0 here, which the text gives as all channels.
    row(
        "MIDI input", [=](ProjectModel &m) { track(m).RecInput = 4096 + (63 << 5); },
        "track changed 2 Gtr RecInput -1 -> 6112 [None -> MIDI: all devices, all channels]");
    row(
        "monitor", [=](ProjectModel &m) { track(m).RecMonitor = 2; },
        "track changed 2 Gtr RecMonitor 0 -> 2 [Off -> Auto]");
    row(
        "master send", [=](ProjectModel &m) { track(m).MasterSend = FlagFalse; },
        "track changed 2 Gtr MasterSend true -> false [On -> Off]");
    row(
        "channels", [=](ProjectModel &m) { track(m).Channels = 6; },
        "track changed 2 Gtr Channels 2 -> 6 [2 -> 6]");
    row(
        "polarity", [=](ProjectModel &m) { track(m).PhaseInverted = FlagTrue; },
        "track changed 2 Gtr PhaseInverted false -> true [Off -> Inverted]");
    // Guards against a test for "not zero": the 1 stored here has to read the same as the default,
    // so no line is expected.
    row(
        "a flag other than -1 is false", [=](ProjectModel &m) { track(m).Mute = 1; }, "");
    // How a track is nested is reported through its parent, so a differing depth by itself would
    // say the same thing again.
    row(
        "depth alone is no change", [=](ProjectModel &m) { track(m).Depth = 3; }, "");

    row(
        "effect bypass", [](ProjectModel &m) { m.Fx(2, 1).Bypass = FlagTrue; },
        "fx changed 2 ReaEQ Bypass false -> true [Active -> Bypassed]");
    row(
        "effect offline", [](ProjectModel &m) { m.Fx(2, 2).Offline = FlagTrue; },
        "fx changed 2 ReaComp Offline false -> true [Online -> Offline]");
    row(
        "effect preset", [](ProjectModel &m) { m.Fx(2, 2).Preset = QStringLiteral("Vocal"); },
        "fx changed 2 ReaComp Preset  -> Vocal [ -> Vocal]");
    row(
        "effect renamed, same FXID",
        [](ProjectModel &m) { m.Fx(2, 1).Name = QStringLiteral("ReaEQ (Cockos)"); },
        "fx changed 2 ReaEQ (Cockos) Name ReaEQ -> ReaEQ (Cockos) [ReaEQ -> ReaEQ (Cockos)]");
    row(
        "effect given a name of its own",
        [](ProjectModel &m) { m.Fx(2, 1).CustomName = QStringLiteral("house eq"); },
        "fx changed 2 ReaEQ CustomName  -> house eq [ -> house eq] named house eq");
    // The master's effects are a plain vector counted from 0, unlike those of a track, and their
    // changes carry track number 0.
    row(
        "master effect", [](ProjectModel &m) { m.MasterFx[0].Bypass = FlagTrue; },
        "fx changed 0 ReaLimit Bypass false -> true [Active -> Bypassed]");

    // One second is two beats, hence bar 1, beat 3. 61.5 seconds are 123 beats, that is 30 full
    // bars and three beats, hence bar 31, beat 4.
    row(
        "item position", [](ProjectModel &m) { m.Items(2, 1).Position = 61.5f; },
        "item changed 2 gtr take Position 1 -> 61.5 [0:01.000 (bar 1.3.00) -> 1:01.500 (bar "
        "31.4.00)]");
    // A length is a stretch of time and not a place in the song, so no bar follows it.
    row(
        "item length", [](ProjectModel &m) { m.Items(2, 1).Length = 3600; },
        "item changed 2 gtr take Length 2 -> 3600 [0:02.000 -> 1:00:00.000]");
    row(
        "item renamed, same IGUID",
        [](ProjectModel &m) { m.Items(2, 1).Name = QStringLiteral("keep"); },
        "item changed 2 keep Name gtr take -> keep [gtr take -> keep]");
    row(
        "item pan", [](ProjectModel &m) { m.Items(2, 1).Pan = -1; },
        "item changed 2 gtr take Pan 0 -> -1 [C -> L 100%]");
    row(
        "item mute", [](ProjectModel &m) { m.Items(2, 1).Mute = FlagTrue; },
        "item changed 2 gtr take Mute false -> true [Off -> Mute]");
    row(
        "item volume", [](ProjectModel &m) { m.Items(2, 1).Volume = 2; },
        "item changed 2 gtr take Volume 1 -> 2 [0.00db -> +6.00db]");
    row(
        "takes", [](ProjectModel &m) { m.Items(2, 1).Takes = 3; },
        "item changed 2 gtr take Takes 1 -> 3 [1 -> 3]");
    row(
        "active take's source",
        [](ProjectModel &m) { m.Items(2, 1).Source = QStringLiteral("gtr-2.wav"); },
        "item changed 2 gtr take Source gtr.wav -> gtr-2.wav [gtr.wav -> gtr-2.wav]");
    row(
        "item group is not compared", [](ProjectModel &m) { m.Items(2, 1).Group = 4; }, "");

    // Route 1 of Gtr is its receive from Vox. The changes below carry the name of the source
    // track, not of the track the receive lies on.
    const auto receive = [](ProjectModel &m) -> RouteRec & { return m.Routes(2, 1); };
    row(
        "receive volume", [=](ProjectModel &m) { receive(m).Volume = 0.5f; },
        "receive changed 2 Vox Volume 1 -> 0.5 [0.00db -> -6.00db]");
    row(
        "receive pan", [=](ProjectModel &m) { receive(m).Pan = 1; },
        "receive changed 2 Vox Pan 0 -> 1 [C -> R 100%]");
    row(
        "receive mute", [=](ProjectModel &m) { receive(m).Mute = FlagTrue; },
        "receive changed 2 Vox Mute false -> true [Off -> Mute]");
    row(
        "receive mode", [=](ProjectModel &m) { receive(m).Mode = 1; },
        "receive changed 2 Vox Mode 0 -> 1 [Post-fader -> Pre-FX]");
    // Route 1 of Vox is the mirror of that receive. If sends were compared too, one edit of a
    // routing would be listed on both of its tracks.
    row(
        "sends are never reported", [](ProjectModel &m) { m.Routes(3, 1).Volume = 0.25f; }, "");

    const auto out = [](ProjectModel &m) -> HwOutRec & { return m.Tracks(2).HardwareOutputs[0]; };
    // An output is named after its channels in the new file, so this edit changes its name as
    // well. The 1024 stands for a single channel here, 1028 being channel 4 counted from 0; in the
    // input row above, the same number added gave a pair.
    row(
        "hardware output", [=](ProjectModel &m) { out(m).Output = 1024 + 4; },
        "hwout changed 2 Output 5 Output 0 -> 1028 [Outputs 1/2 -> Output 5]");
    row(
        "hardware output mode", [=](ProjectModel &m) { out(m).Mode = 3; },
        "hwout changed 2 Outputs 1/2 Mode 0 -> 3 [Post-fader -> Post-FX]");
    // A volume of 0 has no finite level in decibels and is shown as "-inf".
    row(
        "hardware output volume", [=](ProjectModel &m) { out(m).Volume = 0; },
        "hwout changed 2 Outputs 1/2 Volume 1 -> 0 [0.00db -> -inf]");
    row(
        "hardware output pan", [=](ProjectModel &m) { out(m).Pan = 0.5f; },
        "hwout changed 2 Outputs 1/2 Pan 0 -> 0.5 [C -> R 50%]");
    row(
        "hardware output mute", [=](ProjectModel &m) { out(m).Mute = FlagTrue; },
        "hwout changed 2 Outputs 1/2 Mute false -> true [Off -> Mute]");

    // `k` counts from 0 in the order Session lists the envelopes.
    const auto env
        = [](ProjectModel &m, int k) -> EnvelopeRec & { return m.Tracks(2).Envelopes[size_t(k)]; };
    row(
        "envelope points", [=](ProjectModel &m) { env(m, 0).Points = 300; },
        "envelope changed 2 Volume Points 3 -> 300 [3 -> 300]");
    // The name is put together from the parameter number and the effect it belongs to, so the
    // envelope can be told from others that are also called "Parameter".
    row(
        "envelope bypassed", [=](ProjectModel &m) { env(m, 1).Active = FlagFalse; },
        "envelope changed 2 Parameter 2 (ReaEQ) Active true -> false [Active -> Bypassed]");
    row(
        "envelope armed", [=](ProjectModel &m) { env(m, 2).Armed = FlagTrue; },
        "envelope changed 2 Receive Volume (Vox) Armed false -> true [Off -> Armed]");
    row(
        "envelope shown is not compared", [=](ProjectModel &m) { env(m, 0).Visible = FlagTrue; },
        "");

    row(
        "marker moved", [](ProjectModel &m) { m.Markers[0].Position = 2; },
        "marker changed 0 Intro Position 0 -> 2 [0:00.000 (bar 1.1.00) -> 0:02.000 (bar 2.1.00)]");
    // 0.3 seconds are 0.6 of a beat, shown as 60 hundredths: the marker is still in bar 1, beat 1.
    // Both the milliseconds and the hundredths are needed to make such a small move visible.
    row(
        "marker moved within a second", [](ProjectModel &m) { m.Markers[0].Position = 0.3f; },
        "marker changed 0 Intro Position 0 -> 0.3 [0:00.000 (bar 1.1.00) -> 0:00.300 (bar "
        "1.1.60)]");
    row(
        "marker renamed", [](ProjectModel &m) { m.Markers[0].Name = QStringLiteral("Top"); },
        "marker changed 0 Top Name Intro -> Top [Intro -> Top]");
    row(
        "marker colour", [](ProjectModel &m) { m.Markers[0].Color = QStringLiteral("#00ff00"); },
        "marker changed 0 Intro Color  -> #00ff00 [ -> #00ff00]");
    // 12 seconds are 24 beats, six full bars, so the region now starts with bar 7. The end is a
    // field of its own and is not reported along with the start.
    row(
        "region start", [](ProjectModel &m) { m.Regions[0].Start = 12; },
        "region changed 0 Chorus Start 10 -> 12 [0:10.000 (bar 6.1.00) -> 0:12.000 (bar 7.1.00)]");
    row(
        "region end", [](ProjectModel &m) { m.Regions[0].End = 30; },
        "region changed 0 Chorus End 20 -> 30 [0:20.000 (bar 11.1.00) -> 0:30.000 (bar 16.1.00)]");
    row(
        "region renamed", [](ProjectModel &m) { m.Regions[0].Name = QStringLiteral("Hook"); },
        "region changed 0 Hook Name Chorus -> Hook [Chorus -> Hook]");
    row(
        "region colour", [](ProjectModel &m) { m.Regions[0].Color = QStringLiteral("#0000ff"); },
        "region changed 0 Chorus Color  -> #0000ff [ -> #0000ff]");
    // At 120 the point lies a fifth of a beat after the start, yet the text says bar 2: a point
    // that sets a metre begins a new bar. The old position is counted with the old tempo map, the
    // new one with the new map.
    row(
        "tempo point position", [](ProjectModel &m) { m.TempoChanges[0].Position = 0.1; },
        "tempo changed 0 1 Position 0 -> 0.1 [0:00.000 (bar 1.1.00) -> 0:00.100 (bar 2.1.00)]");
    // Tempo points have no name and go by their place in the list, counted from 1; that is the "1"
    // after the track number.
    row(
        "tempo point tempo", [](ProjectModel &m) { m.TempoChanges[0].Tempo = 120.25; },
        "tempo changed 0 1 Tempo 120 -> 120.25 [120 -> 120.25]");
    row(
        "tempo point shape",
        [](ProjectModel &m) { m.TempoChanges[0].Shape = QStringLiteral("Ramp"); },
        "tempo changed 0 1 Shape Jump -> Ramp [Jump -> Ramp]");
    row(
        "tempo point metre", [](ProjectModel &m) { m.TempoChanges[0].TimeSigNum = 7; },
        "tempo changed 0 1 TimeSigNum 4 -> 7 [4 -> 7]");
    row(
        "tempo point metre's note", [](ProjectModel &m) { m.TempoChanges[0].TimeSigDenom = 8; },
        "tempo changed 0 1 TimeSigDenom 4 -> 8 [4 -> 8]");
    row(
        "media missing", [](ProjectModel &m) { m.Media[0].Found = false; },
        "media changed 0 gtr.wav Found true -> false [Found -> Missing]");

    // The session's own words and how it is rendered.
    row(
        "title", [](ProjectModel &m) { m.ProjectInfo.Title = QStringLiteral("Harbour Lights"); },
        "project changed 0  Title  -> Harbour Lights [ -> Harbour Lights]");
    row(
        "author", [](ProjectModel &m) { m.ProjectInfo.Author = QStringLiteral("Sara"); },
        "project changed 0  Author  -> Sara [ -> Sara]");
    row(
        "track notes", [=](ProjectModel &m) { track(m).Notes = QStringLiteral("De-ess\nbus"); },
        "track changed 2 Gtr Notes  -> De-ess\nbus [ -> De-ess\nbus]");
    row(
        "item notes", [](ProjectModel &m) { m.Items(2, 1).EditNotes() = QStringLiteral("keeper"); },
        "item changed 2 gtr take Notes  -> keeper [ -> keeper]");
    row(
        "render format", [](ProjectModel &m) { m.Render.Format = QStringLiteral("FLAC"); },
        "render changed 0  Format WAV -> FLAC [WAV -> FLAC]");
    row(
        "render bit depth", [](ProjectModel &m) { m.Render.BitDepth = 16; },
        "render changed 0  BitDepth 24 -> 16 [24 -> 16]");
    // The 0 that Session leaves here stands for rendering at the project's own rate, and the text
    // says so.
    row(
        "render rate", [](ProjectModel &m) { m.Render.SampleRate = 48000; },
        "render changed 0  SampleRate 0 -> 48000 [project rate -> 48000 Hz]");
    row(
        "render channels", [](ProjectModel &m) { m.Render.Channels = 1; },
        "render changed 0  Channels 2 -> 1 [2 -> 1]");
    row(
        "render bounds",
        [](ProjectModel &m) { m.Render.Bounds = QStringLiteral("Project regions"); },
        "render changed 0  Bounds Entire project -> Project regions [Entire project -> Project "
        "regions]");
    row(
        "render file", [](ProjectModel &m) { m.Render.File = QStringLiteral("Renders"); },
        "render changed 0  File  -> Renders [ -> Renders]");
    row(
        "render pattern", [](ProjectModel &m) { m.Render.Pattern = QStringLiteral("$region"); },
        "render changed 0  Pattern  -> $region [ -> $region]");
    // The key serves as the name of the change, so that it is clear which entry got the new value.
    row(
        "render metadata value",
        [](ProjectModel &m) { m.Render.Metadata[0].Value = QStringLiteral("Harbour (edit)"); },
        "render changed 0 ID3:TIT2 Value Harbour -> Harbour (edit) [Harbour -> Harbour (edit)]");
}

void tst_Compare::everyFieldIsCompared()
{
    QFETCH(Edit, edit);
    QFETCH(QString, change);
    const ProjectModel a = Session();
    ProjectModel b = Session();
    edit(b);
    // An empty expectation means no change at all, not a change with an empty line.
    const QStringList expected = change.isEmpty() ? QStringList() : QStringList { change };
    QCOMPARE(Describe(CompareModels(a, b)), expected);
    // The other way round, the same change with the values swapped.
    const ChangeList back = CompareModels(b, a);
    // Comparing the other way has to find as many changes, the rows that expect none included.
    QCOMPARE(int(back.size()), int(expected.size()));
    if (!back.empty()) {
        // Just the stored values are held against each other. The name is left out because it
        // comes from the newer side: for the renamed track it is "Gtr DI" one way and "Gtr" the
        // other.
        const Change forward = CompareModels(a, b).front();
        QCOMPARE(back.front().Old, forward.New);
        QCOMPARE(back.front().New, forward.Old);
    }
}

// These edits add, remove and reorder entries, so the rows have to keep counts and the numbers
// inside envelopes in step themselves. An envelope left pointing at another effect would count as
// a different envelope and add lines to the result.
void tst_Compare::entriesOfATrack_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("effect added, the others matched by FXID") << Edit([](ProjectModel &m) {
        // Copies and not references, as both slots are overwritten in the next lines. The order
        // afterwards is ReaGate, ReaEQ, ReaComp.
        const FxRec first = m.Fx(2, 1), second = m.Fx(2, 2);
        m.Fx(2, 1) = Effect(QStringLiteral("ReaGate"));
        m.Fx(2, 2) = first;
        m.Tracks(2).FxCount = 2;
        AddFx(m, 2, second);
        // The parameter envelope follows its effect to its new place.
        m.Tracks(2).Envelopes[1].Fx = 2;
    }) << QStringList { "fx added 2 ReaGate" };
    QTest::newRow("effect removed") << Edit([](ProjectModel &m) {
        // ReaComp moves up to slot 1 and stays behind in slot 2 as well; the lowered count is what
        // takes slot 2 out of the track.
        m.Fx(2, 1) = m.Fx(2, 2);
        m.Tracks(2).FxCount = 1;
        // This envelope belonged to ReaEQ. Left in, its effect number 1 would now mean ReaComp.
        m.Tracks(2).Envelopes.erase(m.Tracks(2).Envelopes.begin() + 1);
    }) << QStringList { "fx removed 2 ReaEQ", "envelope removed 2 Parameter 2 (ReaEQ)" };
    // As with tracks, the one later in the old file counts as moved. The line for an effect names
    // no places, unlike that for a track.
    QTest::newRow("effects swapped: the later one moved") << Edit([](ProjectModel &m) {
        std::swap(m.Fx(2, 1), m.Fx(2, 2));
        m.Tracks(2).Envelopes[1].Fx = 2;
    }) << QStringList { "fx moved 2 ReaComp" };
    // Fixes the order within one effect and among effects: the move, then the changed fields, then
    // the next effect. All four lines carry the custom name, even the one that reports the custom
    // name itself.
    QTest::newRow("a renamed effect: each of its changes carries its name")
        << Edit([](ProjectModel &m) {
               std::swap(m.Fx(2, 1), m.Fx(2, 2));
               m.Tracks(2).Envelopes[1].Fx = 2;
               m.Fx(2, 1).CustomName = QStringLiteral("glue");
               m.Fx(2, 1).Bypass = FlagTrue;
               AddFx(m, 2, Effect(QStringLiteral("ReaGate")));
               m.Fx(2, 3).CustomName = QStringLiteral("gate");
           })
        << QStringList { "fx moved 2 ReaComp named glue",
               "fx changed 2 ReaComp Bypass false -> true [Active -> Bypassed] named glue",
               "fx changed 2 ReaComp CustomName  -> glue [ -> glue] named glue",
               "fx added 2 ReaGate named gate" };
    QTest::newRow("effects without FXID: by kind and name") << Edit([](ProjectModel &m) {
        // Old files: no FXID anywhere, the same plug-in twice.
        for (int k = 1; k <= 2; ++k)
            m.Fx(2, k).Guid.clear();
        // The edited track now has three effects called ReaEQ, and none has an FXID to match by.
        // The first pairs with the old ReaEQ; the other two are added, and the bypass of the last
        // is not listed apart since the whole effect is new.
        m.Fx(2, 2) = Effect(QStringLiteral("ReaEQ"));
        AddFx(m, 2, Effect(QStringLiteral("ReaEQ")));
        m.Fx(2, 3).Bypass = FlagTrue;
    }) << QStringList { "fx removed 2 ReaComp", "fx added 2 ReaEQ", "fx added 2 ReaEQ" };
    QTest::newRow("item added, the other matched by IGUID after a rename")
        << Edit([](ProjectModel &m) {
               m.Items(2, 1).Name = QStringLiteral("keep");
               AddItem(m, 2, QStringLiteral("gtr take 2"));
           })
        << QStringList { "item changed 2 keep Name gtr take -> keep [gtr take -> keep]",
               "item added 2 gtr take 2" };
    QTest::newRow("items without IGUID: by name, in order") << Edit([](ProjectModel &m) {
        // With no IGUID on this side both items go by name. The first "gtr take" takes the old
        // one, so the second is the new item.
        m.Items(2, 1).Guid = QUuid();
        ItemRec &second = AddItem(m, 2, QStringLiteral("gtr take"));
        second.Position = 8;
    }) << QStringList { "item added 2 gtr take" };
    // Lowering the count is enough to remove the item: the record stays in its slot but no longer
    // belongs to the track.
    QTest::newRow("item removed") << Edit([](ProjectModel &m) { m.Tracks(2).ItemCount = 0; })
                                  << QStringList { "item removed 2 gtr take" };
    QTest::newRow("receive added") << Edit([](ProjectModel &m) { AddReceive(m, 2, 1); })
                                   << QStringList { "receive added 2 Bus" };
    QTest::newRow("receive from a removed track")
        << Edit([](ProjectModel &m) {
               // "Vox" gone: its receive on "Gtr" goes with it, and the receive envelope too.
               m.TrackCount = 2;
               // The lines for Gtr come before the one for Vox, since changes follow the order of
               // the tracks. The name Vox still appears because removed entries are described from
               // the old model.
               m.Tracks(2).RouteCount = 0;
               m.Tracks(2).Envelopes.pop_back();
           })
        << QStringList { "receive removed 2 Vox", "envelope removed 2 Receive Volume (Vox)",
               "track removed 3 Vox" };
    QTest::newRow("receive keeps its source when tracks are inserted") << Edit([](ProjectModel &m) {
        // Builds the same session one track further down: Bus, Gtr and Vox become 2, 3 and 4 but
        // keep their GUIDs. That the result is a single added track shows that no number of a
        // track is compared as such.
        ProjectModel b = Tracks(QStringLiteral("New@N Bus@B >Gtr@G Vox@V"));
        b.ProjectInfo = m.ProjectInfo;
        b.MasterFx = m.MasterFx;
        b.Markers = m.Markers;
        b.Regions = m.Regions;
        b.TempoChanges = m.TempoChanges;
        b.Media = m.Media;
        b.Render = m.Render;
        for (int t = 1; t <= 3; ++t) {
            TrackRec &to = b.Tracks(t + 1);
            const TrackRec &from = m.Tracks(t);
            // Brings the name, GUID, hardware outputs and envelopes along. The numbers inside the
            // envelopes count within their own track and stay valid.
            to = from;
            to.Parent = from.Parent ? from.Parent + 1 : 0;
            // The copied counts would make the helpers append after slots that were never filled
            // in `b`, so the lists are counted up again from zero.
            to.FxCount = to.ItemCount = to.RouteCount = 0;
            for (int k = 1; k <= from.FxCount; ++k)
                AddFx(b, t + 1, m.Fx(t, k));
            for (int k = 1; k <= from.ItemCount; ++k) {
                b.Items(t + 1, k) = m.Items(t, k);
                ++b.Tracks(t + 1).ItemCount;
            }
        }
        b.Tracks(1).Volume = 1;
        // The receive is now on track 3 from track 4, where it was on 2 from 3. Copying the old
        // route would leave the number 3 in it, which is Gtr itself here.
        AddReceive(b, 3, 4);
        // Done last, since the loop above reads from `m`, and needed because the test compares the
        // model it passed in.
        m = b;
    }) << QStringList { "track added 1 New" };
    // Outputs have nothing to tell them apart but their order, so the new one goes at the end to
    // leave the first matched.
    QTest::newRow("hardware outputs by order") << Edit([](ProjectModel &m) {
        HwOutRec second;
        second.Output = 2;
        m.Tracks(2).HardwareOutputs.push_back(second);
    }) << QStringList { "hwout added 2 Outputs 3/4" };
    QTest::newRow("hardware output removed")
        << Edit([](ProjectModel &m) { m.Tracks(2).HardwareOutputs.clear(); })
        << QStringList { "hwout removed 2 Outputs 1/2" };
    QTest::newRow("envelope added") << Edit([](ProjectModel &m) {
        m.Tracks(2).Envelopes.push_back(Envelope(QStringLiteral("Pan"), 5));
    }) << QStringList { "envelope added 2 Pan" };
    // The parameter number is part of what an envelope is, so a different number is another
    // envelope and not a changed field.
    QTest::newRow("parameter envelope of another parameter")
        << Edit([](ProjectModel &m) { m.Tracks(2).Envelopes[1].Parameter = 3; })
        << QStringList { "envelope removed 2 Parameter 2 (ReaEQ)",
               "envelope added 2 Parameter 3 (ReaEQ)" };
    QTest::newRow("track added: its entries not listed apart") << Edit([](ProjectModel &m) {
        const int t = ++m.TrackCount;
        // Clears what the slot may hold from before, so the added track has just the entries given
        // to it here.
        m.Tracks(t) = TrackRec();
        m.Tracks(t).Name = QStringLiteral("Keys");
        AddFx(m, t, Effect(QStringLiteral("ReaSynth")));
        AddItem(m, t, QStringLiteral("keys"));
        m.Tracks(t).Envelopes.push_back(Envelope(QStringLiteral("Volume"), 1));
    }) << QStringList { "track added 4 Keys" };
    // The second region has the same place and name as the old one but number 2. The number
    // decides, so it is a removed and an added region.
    QTest::newRow("markers and regions by number")
        << Edit([](ProjectModel &m) {
               m.Markers.push_back(MarkerRec { 2, 30, QStringLiteral("Verse"), QString() });
               m.Regions.clear();
               m.Regions.push_back(RegionRec { 2, 10, 20, QStringLiteral("Chorus"), QString() });
           })
        << QStringList { "marker added 0 Verse", "region removed 0 Chorus",
               "region added 0 Chorus" };
    QTest::newRow("tempo changes by order") << Edit([](ProjectModel &m) {
        m.TempoChanges.push_back(TempoChangeRec { 30, 90, QStringLiteral("Ramp"), 0, 0 });
    }) << QStringList { "tempo added 0 2" };
    QTest::newRow("render metadata by key") << Edit([](ProjectModel &m) {
        m.Render.Metadata[0].Key = QStringLiteral("ID3:TALB");
        m.Render.Metadata.push_back({ QStringLiteral("ID3:TPE1"), QStringLiteral("Lindens") });
    })
                                            << QStringList { "render removed 0 ID3:TIT2",
                                                   "render added 0 ID3:TALB",
                                                   "render added 0 ID3:TPE1" };
    QTest::newRow("media by path")
        << Edit([](ProjectModel &m) { m.Media[0].File = QStringLiteral("Audio/gtr.wav"); })
        << QStringList { "media removed 0 gtr.wav", "media added 0 Audio/gtr.wav" };
}

void tst_Compare::entriesOfATrack()
{
    QFETCH(Edit, edit);
    QFETCH(QStringList, changes);
    ProjectModel b = Session();
    edit(b);
    // The lists are compared entry by entry, so the order of the changes has to be right too.
    QCOMPARE(Describe(CompareModels(Session(), b)), changes);
}

void tst_Compare::changesComeInPageOrder()
{
    // C moves to the front, B goes and N comes in, so one list holds a moved, a removed and an
    // added track between the other kinds of change.
    ProjectModel a = Tracks(QStringLiteral("A@1 B@2 C@3"));
    ProjectModel b = Tracks(QStringLiteral("C@3 A@1 N@4"));
    a.Markers.push_back(MarkerRec { 1, 0, QStringLiteral("M"), QString() });
    b.Regions.push_back(RegionRec { 1, 0, 1, QStringLiteral("R"), QString() });
    b.TempoChanges.push_back(TempoChangeRec { 0, 100, QStringLiteral("Jump"), 0, 0 });
    b.ProjectInfo.Tempo = 100;
    b.MasterFx.push_back(Effect(QStringLiteral("ReaLimit")));
    AddFx(a, 1, Effect(QStringLiteral("ReaEQ")));
    a.Tracks(3).Volume = 2;
    MediaRec media;
    media.File = QStringLiteral("x.wav");
    b.Media.push_back(media);
    const ChangeList changes = CompareModels(a, b);
    // The project and the master's effects come first, then the tracks, then markers, regions,
    // tempo points and media. The two lines with track 2 mean different tracks: ReaEQ was on A,
    // which is 2 in the new file, while B is removed and keeps its old number 2. B comes after A,
    // as it did in the old file.
    QCOMPARE(Describe(changes),
        (QStringList { "project changed 0  Tempo 0 -> 100 [0 -> 100]", "fx added 0 ReaLimit",
            "track moved 1 C from 3 to 1 [3 to 1]",
            "track changed 1 C Volume 2 -> 0 [+6.00db -> -inf]", "fx removed 2 ReaEQ",
            "track removed 2 B", "track added 3 N", "marker removed 0 M", "region added 0 R",
            "tempo added 0 1", "media added 0 x.wav" }));
    // The track's name in the new file, the old one's for a removed track; none for Track 0.
    QCOMPARE(changes[4].TrackName, QStringLiteral("A"));
    QCOMPARE(changes[5].TrackName, QStringLiteral("B"));
    QCOMPARE(changes[1].TrackName, QString());
}

void tst_Compare::jsonHasTheKeysInOrder()
{
    // The change is built by hand, so that the test depends on the writer alone and not on the
    // comparison.
    ChangeList changes(1);
    Change &c = changes[0];
    c.Scope = ChangeScope::HwOut;
    c.Kind = ChangeKind::Changed;
    c.Track = 12;
    c.TrackName = QStringLiteral("Vox \"lead\"");
    c.Name = QStringLiteral("Outputs 1/2");
    c.Field = QStringLiteral("Volume");
    c.Old = QStringLiteral("1");
    c.New = QStringLiteral("0.5");
    // The whole text is compared, as a parser would hide the order of the keys. The quotes in the
    // track name and the backslash in the file name have to come out escaped, and the values are
    // the stored ones, not the texts in decibels.
    QCOMPARE(QString::fromUtf8(
                 ChangesToJson(QStringLiteral("a\\old.rpp"), QStringLiteral("new.rpp"), changes)),
        QStringLiteral("{\n"
                       " \"Old\": \"a\\\\old.rpp\",\n"
                       " \"New\": \"new.rpp\",\n"
                       " \"Changes\": [\n"
                       "  {\n"
                       "   \"Scope\": \"hwout\",\n"
                       "   \"Change\": \"changed\",\n"
                       "   \"Track\": 12,\n"
                       "   \"TrackName\": \"Vox \\\"lead\\\"\",\n"
                       "   \"Name\": \"Outputs 1/2\",\n"
                       "   \"CustomName\": \"\",\n"
                       "   \"Field\": \"Volume\",\n"
                       "   \"Old\": \"1\",\n"
                       "   \"New\": \"0.5\"\n"
                       "  }\n"
                       " ]\n"
                       "}\n"));
    // Without changes the list is still there, empty and on one line, so a script can read the key
    // in either case.
    QCOMPARE(ChangesToJson(QStringLiteral("a"), QStringLiteral("b"), ChangeList()),
        QByteArray("{\n \"Old\": \"a\",\n \"New\": \"b\",\n \"Changes\": []\n}\n"));
}

void tst_Compare::pageTokensAndEscaping()
{
    ProjectModel a = Tracks(QStringLiteral("A&B@1 C@2"));
    ProjectModel b = Tracks(QStringLiteral("A&B@1 C@2"));
    // Two changes on track 1 and one on track 2: enough to see where a group's heading is repeated
    // and where it is not.
    b.Tracks(1).Volume = 0.5f;
    b.Tracks(1).Pan = -0.5f;
    b.Tracks(2).Mute = FlagTrue;
    a.Tracks(1).Volume = 1;
    ChangePage page { QStringLiteral("old<1>.rpp"), QStringLiteral("new.rpp"),
        CompareModels(a, b) };
    // One token is written in small letters here, and so is the end marker below; both have to be
    // recognised all the same.
    const QString entry = QStringLiteral(
        "[##CHANGE-GROUP##|##change-num##|##CHANGE-SCOPE##|##CHANGE-KIND##|##CHANGE-TRACK-NUM##|"
        "##CHANGE-TRACK-NAME##|##CHANGE-NAME##|##CHANGE-FIELD##|##CHANGE-OLD##|##CHANGE-NEW##]");
    const QString text = QStringLiteral("##OLD-FILE-NAME## ##NEW-FILE-NAME## ##CHANGE-COUNT##\n"
                                        "<!-- CHANGE-START -->")
        + entry + QStringLiteral("<!-- change-end -->\nend ##CHANGE-COUNT##");
    // The heading is filled in for the first change of a track and empty for the second, while the
    // running number goes on across tracks: 1, 2, 3. The count may stand before and after the
    // section. Names are escaped for HTML, and the values are the texts for the reader.
    QCOMPARE(ExpandChangeTemplate(page, text, QStringLiteral("changes.htm")),
        QStringLiteral("old&lt;1&gt;.rpp new.rpp 3\n"
                       "[Track 1: A&amp;B|1|track|changed|1|A&amp;B|A&amp;B|Volume|0.00db|-6.00db]"
                       "[|2|track|changed|1|A&amp;B|A&amp;B|Pan|C|L 50%]"
                       "[Track 2: C|3|track|changed|2|C|C|Mute|Off|Mute]"
                       "\nend 3"));
    // A ".txt" template gets the values as they stand.
    QCOMPARE(
        ExpandChangeTemplate(page, QStringLiteral("##OLD-FILE-NAME##"), QStringLiteral("c.TXT")),
        QStringLiteral("old<1>.rpp"));
    // An effect its user renamed: that name and the plug-in's; a moved track: where from, where
    // to.
    ProjectModel c = Tracks(QStringLiteral("A@1 B@2"));
    AddFx(c, 1, Effect(QStringLiteral("ReaEQ"), QStringLiteral("{E}")));
    ProjectModel d = Tracks(QStringLiteral("B@2 A@1"));
    // Track A is second in this model, so its effect goes there. The shared GUID ties it to the
    // one on track 1 of the old model.
    AddFx(d, 2, Effect(QStringLiteral("ReaEQ"), QStringLiteral("{E}")));
    d.Fx(2, 1).CustomName = QStringLiteral("mono & eq");
    const ChangePage named { QStringLiteral("a"), QStringLiteral("b"), CompareModels(c, d) };
    // The move of B has an empty custom name and its two places as values. For the effect the
    // custom name is both the new value and a token of its own, escaped in both.
    QCOMPARE(
        ExpandChangeTemplate(named,
            QStringLiteral("<!-- CHANGE-START -->[##CHANGE-KIND## ##CHANGE-CUSTOM-NAME##|"
                           "##CHANGE-NAME##|##CHANGE-OLD##|##CHANGE-NEW##]<!-- CHANGE-END -->"),
            QStringLiteral("c.htm")),
        QStringLiteral("[moved |B|2|1][changed mono &amp; eq|ReaEQ||mono &amp; eq]"));
}

void tst_Compare::pageWithoutChangesAndWithoutSection()
{
    const ChangePage none { QStringLiteral("a.rpp"), QStringLiteral("b.rpp"), ChangeList() };
    // With no change to repeat it for, the section disappears along with its markers and the text
    // around it closes up.
    QCOMPARE(ExpandChangeTemplate(none,
                 QStringLiteral("n=##CHANGE-COUNT##<!-- CHANGE-START -->x<!-- CHANGE-END -->."),
                 QStringLiteral("p.htm")),
        QStringLiteral("n=0."));
    // An unpaired start marker disappears, as in a project template.
    QCOMPARE(ExpandChangeTemplate(
                 none, QStringLiteral("a<!-- CHANGE-START -->b"), QStringLiteral("p.htm")),
        QStringLiteral("ab"));
    // The default page says so when nothing changed.
    QFile file(QStringLiteral(RESOURCES_DIR "/templates/default_changes.htm"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString page
        = ExpandChangeTemplate(none, QString::fromUtf8(file.readAll()), file.fileName());
    QVERIFY(page.contains(QStringLiteral("No changes")));
    // A token left in the page would show here, such as one misspelled in the template.
    QVERIFY(!page.contains(QStringLiteral("##")));
    // The space after the word keeps other class names that merely begin the same way from
    // matching.
    QVERIFY(!page.contains(QStringLiteral("class=\"change ")));
}

// Runs without a GUI application object, so the test needs no display.
QTEST_GUILESS_MAIN(tst_Compare)
#include "tst_compare.moc"
