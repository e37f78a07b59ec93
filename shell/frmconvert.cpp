/*
 * Collects the three paths of a conversion and passes them on by signal. The constructor fills the
 * boxes from the shared last-used paths, and the three picker slots go through pick(), which runs
 * one file dialog and writes the choice into the box it was given. Nothing reaches the last-used
 * paths until ok() finds the three boxes filled; it stores the texts there first and then emits
 * conversionRequested.
 */
#include "frmconvert.h"

#include "settingsstore.h"
#include "toolkit.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mixscribe {

namespace {

// The box spans 2520 to 7575 twips, which leaves a gap of 105 before the picker button at 7680 in
// the same row.
QLineEdit *MakeBox(QWidget *parent, const char *name, const QString &text, int top)
{
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(ArialFont(9));
    PlaceTwips(box, 2520, top, 5055, 285);
    return box;
}

QPushButton *MakePicker(QWidget *parent, const char *name, int top)
{
    auto *button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(SystemFont(9.75, true));
    PlaceTwips(button, 7680, top, 375, 255);
    return button;
}

} // namespace

// The null owner means no other window deletes this dialog along with itself, so frmMain's
// destructor does.
frmConvert::frmConvert() : FixedDialog(nullptr, QRect(2760, 3750, 8190, 2415), Escape::Ignored)
{
    setObjectName(QStringLiteral("frmConvert"));
    setWindowTitle(tr("Convert Reaper Project"));
    RegisterWindow(this);

    // Load: the boxes start from the last-used paths.
    const LastPaths &paths = LastUsedPaths();
    Label1 = MakeCaption(this, "Label1", tr("Reaper Project File:"), 0, 240, 2535);
    lbReaperFile = MakeBox(this, "lbReaperFile", paths.LastReaperFile, 240);
    cmdReaperFile = MakePicker(this, "cmdReaperFile", 240);
    Label2 = MakeCaption(this, "Label2", tr("Output HTML File:"), 0, 720, 2535);
    lbHTMLFile = MakeBox(this, "lbHTMLFile", paths.LastHTMLFile, 720);
    cmdHTMLFile = MakePicker(this, "cmdHTMLFile", 720);
    Label3 = MakeCaption(this, "Label3", tr("Conversion Template:"), 0, 1200, 2535);
    lbTemplateFile = MakeBox(this, "lbTemplateFile", paths.LastTemplateFile, 1200);
    cmdTemplateFile = MakePicker(this, "cmdTemplateFile", 1200);
    OKButton = MakeButton(this, "OKButton", tr("OK"), 2640, 1800);
    CancelButton = MakeButton(this, "CancelButton", tr("Cancel"), 4440, 1800);

    // One file dialog serves the three pickers, so what one pick sets is still there at the next.
    CommonDialog2 = new QFileDialog(this);
    CommonDialog2->setObjectName(QStringLiteral("CommonDialog2"));

    // The chain sends Tab through the two buttons, then the boxes, then the pickers. Without it
    // Tab would follow the order of creation, from box to picker row by row.
    setTabOrder(OKButton, CancelButton);
    setTabOrder(CancelButton, lbReaperFile);
    setTabOrder(lbReaperFile, lbHTMLFile);
    setTabOrder(lbHTMLFile, lbTemplateFile);
    setTabOrder(lbTemplateFile, cmdReaperFile);
    setTabOrder(cmdReaperFile, cmdHTMLFile);
    setTabOrder(cmdHTMLFile, cmdTemplateFile);
    OKButton->setFocus();

    connect(cmdReaperFile, &QPushButton::clicked, this, &frmConvert::pickReaperFile);
    connect(cmdHTMLFile, &QPushButton::clicked, this, &frmConvert::pickHTMLFile);
    connect(cmdTemplateFile, &QPushButton::clicked, this, &frmConvert::pickTemplateFile);
    connect(OKButton, &QPushButton::clicked, this, &frmConvert::ok);
    // Edits stay in the boxes after Cancel, but the last-used paths keep their old values.
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);
}

// Takes the parts in pairs. A last description without a pattern is dropped, and an empty filter
// gives an empty list.
QStringList frmConvert::FileDialogFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts.at(i);
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "Reaper Files (*.rpp)" already holds "(*.rpp)" and stays as it is, while "Pages" with
        // "*.htm;*.html" becomes "Pages (*.htm *.html)".
        const QString shown = QStringLiteral("(%1)").arg(patterns);
        // Qt reads the patterns from the parentheses of the description.
        filters.append(description.contains(shown)
                ? description
                : QStringLiteral("%1 %2").arg(description, shown));
    }
    return filters;
}

void frmConvert::pick(QLineEdit *box, Mode mode, const QString &title, const QString &filter)
{
    // Mode, title and filters are set on every call, because the dialog still has those of the
    // previous pick.
    CommonDialog2->setAcceptMode(
        mode == Mode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // No checks of its own: the reader reports a missing file and the generator asks before
    // replacing one.
    CommonDialog2->setFileMode(QFileDialog::AnyFile);
    CommonDialog2->setOption(QFileDialog::DontConfirmOverwrite, true);
    CommonDialog2->setWindowTitle(title);
    CommonDialog2->setNameFilters(FileDialogFilters(filter));
    CommonDialog2->selectFile(box->text());
    if (CommonDialog2->exec() != QDialog::Accepted)
        return;
    // value(0) gives an empty string if nothing was selected, and the box then keeps its text.
    const QString file = QDir::toNativeSeparators(CommonDialog2->selectedFiles().value(0));
    if (!file.isEmpty())
        box->setText(file);
}

QString frmConvert::ProjectFilter()
{
    return tr("Reaper Files (*.rpp)|*.rpp");
}

void frmConvert::pickReaperFile()
{
    pick(lbReaperFile, Mode::Open, tr("Open Reaper Project File"), ProjectFilter());
}

void frmConvert::pickHTMLFile()
{
    pick(lbHTMLFile, Mode::Save, tr("Save as HTML File"),
        tr("HTML Files (*.htm)|*.htm|CSV Files (*.csv)|*.csv|TSV Files (*.tsv)|*.tsv|Markdown "
           "Files "
           "(*.md)|*.md|JSON Files (*.json)|*.json|Text Files (*.txt)|*.txt"));
}

void frmConvert::pickTemplateFile()
{
    // In the last entry the description must list the patterns in the same order as the part after
    // the bar; otherwise FileDialogFilters appends them a second time.
    pick(lbTemplateFile, Mode::Open, tr("Open Conversion Template File"),
        tr("Template HTML Files (*.htm)|*.htm|Text Files (*.txt)|*.txt|CSV Templates (*.csv)|*.csv|"
           "TSV Templates (*.tsv)|*.tsv|Markdown Templates (*.md)|*.md|JSON Templates "
           "(*.json)|*.json|All Templates (*.htm *.html *.txt *.csv *.tsv *.md *.json)|"
           "*.htm;*.html;*.txt;*.csv;*.tsv;*.md;*.json"));
}

void frmConvert::ok()
{
    // Hiding comes first, so the dialog is out of the way for the message as well as for the
    // conversion. The texts survive for the next showing.
    hide();
    if (lbReaperFile->text().isEmpty() || lbHTMLFile->text().isEmpty()
        || lbTemplateFile->text().isEmpty()) {
        ShowMessage(nullptr, tr("You must enter all information"));
        return;
    }
    // A reference, so the assignments change the shared paths that the next new dialog starts
    // from.
    LastPaths &paths = LastUsedPaths();
    paths.LastReaperFile = lbReaperFile->text();
    paths.LastHTMLFile = lbHTMLFile->text();
    paths.LastTemplateFile = lbTemplateFile->text();

    emit conversionRequested(paths.LastReaperFile, paths.LastHTMLFile, paths.LastTemplateFile);
}

} // namespace mixscribe
