#pragma once

#include "fixeddialog.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mixscribe {

class GeneratorHost;

/// The convert dialog: the three files of a conversion and OK to run it. Shown modeless and
/// without owner; OK and Cancel only hide it, so it keeps its texts; the title bar's close
/// button discards it.
class frmConvert : public FixedDialog
{
    Q_OBJECT
public:
    /// `host` answers the generator: the overwrite question and showing the new page.
    explicit frmConvert(GeneratorHost &host);

    /// A filter in "description|pattern|description|pattern" form, as a file dialog filter
    /// list ("description (pattern)" entries).
    static QStringList FileDialogFilters(const QString &filter);

public slots:
    void pickReaperFile();
    void pickHTMLFile();
    void pickTemplateFile();
    void ok();

private:
    enum class Mode { Open, Save };
    void pick(QLineEdit *box, Mode mode, const QString &title, const QString &filter);

    GeneratorHost &m_host;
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
