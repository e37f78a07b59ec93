#pragma once

#include "fixeddialog.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mixscribe {

/// The convert dialog: the three files of a conversion and OK to run it. Shown modeless and
/// without owner; OK and Cancel only hide it, so it keeps its texts; the title bar's close
/// button discards it. The conversion itself is the main window's: OK hands it the paths.
class frmConvert : public FixedDialog
{
    Q_OBJECT
public:
    frmConvert();

    /// The project files a file dialog offers: "Reaper Files (*.rpp)|*.rpp".
    static QString ProjectFilter();

    /// A filter in "description|pattern|description|pattern" form, as a file dialog filter
    /// list ("description (pattern)" entries).
    static QStringList FileDialogFilters(const QString &filter);

public slots:
    void pickReaperFile();
    void pickHTMLFile();
    void pickTemplateFile();
    void ok();

signals:
    /// OK with all three boxes filled: the last-used paths are set, convert these files.
    void conversionRequested(
        const QString &projectPath, const QString &outputPath, const QString &templatePath);

private:
    enum class Mode { Open, Save };
    void pick(QLineEdit *box, Mode mode, const QString &title, const QString &filter);

    QLabel *Label1 = nullptr;
    QLineEdit *lbReaperFile = nullptr;
    QPushButton *cmdReaperFile = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *lbHTMLFile = nullptr;
    QPushButton *cmdHTMLFile = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *lbTemplateFile = nullptr;
    QPushButton *cmdTemplateFile = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QFileDialog *CommonDialog2 = nullptr;
};

} // namespace mixscribe
