#include "sessioncompare.h"

namespace mixscribe {

QString ChangeValueText(const Change &, const QString &value)
{
    return value;
}

QByteArray ChangesToJson(const QString &, const QString &, const ChangeList &)
{
    return QByteArray();
}

QLatin1StringView DefaultChangeTemplateName()
{
    return QLatin1StringView("default_changes.htm");
}

QString ExpandChangeTemplate(const ChangePage &, const QString &, const QString &)
{
    return QString();
}

GenerateResult GenerateChangePage(const ChangePage &, const QString &, const QString &,
    GeneratorHost &)
{
    return GenerateResult();
}

GenerateResult CompareFiles(const QString &, const QString &, const QString &, const QString &,
    GeneratorHost &)
{
    return GenerateResult();
}

} // namespace mixscribe
