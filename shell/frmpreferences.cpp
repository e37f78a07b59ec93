/*
 * Moves settings between the dialog's controls and two places: the shared DisplayPreferences
 * object that Preferences() returns, and the REAPER folder, which is read and stored separately.
 * The constructor builds the controls and fills them through load(); ok() carries the values the
 * other way. Nothing reloads the controls when the dialog is merely shown again.
 */
#include "frmpreferences.h"

#include "documentgenerator.h"
#include "pluginlists.h"
#include "settingsstore.h"
#include "toolkit.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mixscribe {

namespace {

// The order of `entries` matters: Select falls back to the first one. `top` is in twips, and
// callers pass the same value to MakeCaption so that caption and list share a row.
QComboBox *MakeList(QWidget *parent, const char *name, const QStringList &entries, int top)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);
    list->addItems(entries);
    list->setFont(ArialFont(9));
    PlaceTwips(list, 2400, top, 1695, 345);
    return list;
}

// A value the lists do not offer (only possible in a store edited by hand) leaves the list on
// its first entry, the default.
void Select(QComboBox *list, const QString &value)
{
    // The match is exact, so a stored "short" does not find "Short": findText gives -1 and index 0
    // is chosen.
    const int index = list->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    list->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

frmPreferences::frmPreferences(QWidget *owner)
    : FixedDialog(owner, QRect(2760, 3750, 6000, 3090), Escape::Ignored)
{
    setObjectName(QStringLiteral("frmPreferences"));
    setWindowTitle(tr("Preferences"));
    setModal(true);
    RegisterWindow(this);

    Label1 = MakeCaption(this, "Label1", tr("List Seperator:"), 120, 240, 2175);
    // The entries are left out of tr() because their text is itself the stored value: ok() saves
    // currentText() and load() looks it up again.
    dropListSeperator = MakeList(this, "dropListSeperator",
        { QStringLiteral("<BR>"), QStringLiteral("Space"), QStringLiteral("Comma"),
            QStringLiteral("Tab") },
        240);
    Label2 = MakeCaption(this, "Label2", tr("Date Format:"), 120, 720, 2175);
    dropDateFormat = MakeList(
        this, "dropDateFormat", { QStringLiteral("Short"), QStringLiteral("Long") }, 720);
    Label3 = MakeCaption(this, "Label3", tr("Time Format:"), 120, 1200, 2175);
    dropTimeFormat = MakeList(
        this, "dropTimeFormat", { QStringLiteral("Short"), QStringLiteral("Long") }, 1200);
    // Where this machine's REAPER keeps its plug-in lists, for the pages' findings.
    Label4 = MakeCaption(this, "Label4", tr("REAPER Resources:"), 120, 2400, 2175);
    lbReaperResources = new QLineEdit(this);
    lbReaperResources->setObjectName(QStringLiteral("lbReaperResources"));
    lbReaperResources->setFont(ArialFont(9));
    // Shown only while the field is empty, so the default folder is visible without becoming text
    // that ok() would store.
    lbReaperResources->setPlaceholderText(QDir::toNativeSeparators(DefaultReaperResources()));
    PlaceTwips(lbReaperResources, 2400, 2400, 2880, 285);
    cmdReaperResources = new QPushButton(QStringLiteral("..."), this);
    cmdReaperResources->setObjectName(QStringLiteral("cmdReaperResources"));
    PlaceTwips(cmdReaperResources, 5340, 2385, 495, 315);
    OKButton = MakeButton(this, "OKButton", tr("OK"), 4440, 240);
    CancelButton = MakeButton(this, "CancelButton", tr("Cancel"), 4440, 720);
    cmdDefaults = MakeButton(this, "cmdDefaults", tr("Defaults"), 2400, 1800);

    // Each call places its second widget after its first, so the chain has to be built from front
    // to back.
    setTabOrder(OKButton, CancelButton);
    setTabOrder(CancelButton, dropListSeperator);
    setTabOrder(dropListSeperator, dropDateFormat);
    setTabOrder(dropDateFormat, dropTimeFormat);
    setTabOrder(dropTimeFormat, cmdDefaults);
    setTabOrder(cmdDefaults, lbReaperResources);
    setTabOrder(lbReaperResources, cmdReaperResources);
    OKButton->setFocus();

    connect(OKButton, &QPushButton::clicked, this, &frmPreferences::ok);
    connect(CancelButton, &QPushButton::clicked, this, &frmPreferences::cancel);
    connect(cmdDefaults, &QPushButton::clicked, this, &frmPreferences::defaults);
    connect(cmdReaperResources, &QPushButton::clicked, this, [this] {
        const QString start = lbReaperResources->text().trimmed().isEmpty()
            ? DefaultReaperResources()
            : lbReaperResources->text().trimmed();
        const QString folder
            = QFileDialog::getExistingDirectory(this, tr("REAPER Resource Folder"), start);
        // An empty result means the folder dialog was cancelled; the field then keeps its text.
        if (!folder.isEmpty())
            lbReaperResources->setText(QDir::toNativeSeparators(folder));
    });

    load();
}

void frmPreferences::load()
{
    const DisplayPreferences &prefs = Preferences();
    Select(dropListSeperator, prefs.ListSeparator);
    Select(dropDateFormat, prefs.DateFormat);
    Select(dropTimeFormat, prefs.TimeFormat);
    lbReaperResources->setText(StoredReaperResources());
}

void frmPreferences::ok()
{
    DisplayPreferences &prefs = Preferences();
    prefs.ListSeparator = dropListSeperator->currentText();
    prefs.DateFormat = dropDateFormat->currentText();
    prefs.TimeFormat = dropTimeFormat->currentText();
    const QString folder = lbReaperResources->text().trimmed();
    // Written only when it differs from the stored folder. A field holding only spaces trims to
    // empty and so clears a stored folder.
    if (folder != StoredReaperResources())
        StoreReaperResources(folder);
    hide();
}

void frmPreferences::cancel()
{
    // Edits stay in the controls and reappear if this same dialog is shown again.
    hide();
}

void frmPreferences::defaults()
{
    // The display preferences are reset at once, without waiting for OK.
    Preferences() = DisplayPreferences();
    load();
    // Has to follow load(), which puts the stored folder back in the field. The stored folder
    // itself changes only at OK.
    lbReaperResources->clear();
}

} // namespace mixscribe
