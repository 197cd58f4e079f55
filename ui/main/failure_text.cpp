#include "ui/main/failure_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace
{
bool IsSeparatorLine(const QString& a_strLine)
{
    static const QRegularExpression s_separator(QStringLiteral("^={20,}$"));
    return s_separator.match(a_strLine.trimmed()).hasMatch();
}

bool IsLocationLine(const QString& a_strLine)
{
    static const QRegularExpression s_location(QStringLiteral("^(file: .*|line: -?\\d+)$"));
    return s_location.match(a_strLine).hasMatch();
}

// Joins the lines of one part, without the empty lines at its ends.
QString JoinTrimmed(QStringList a_lines)
{
    while (!a_lines.isEmpty() && a_lines.front().trimmed().isEmpty())
        a_lines.removeFirst();
    while (!a_lines.isEmpty() && a_lines.back().trimmed().isEmpty())
        a_lines.removeLast();
    return a_lines.join(u'\n');
}
} // namespace

FailureText SplitFailureText(const QString& a_strError)
{
    QStringList parts;
    QStringList details;
    QStringList current;
    const auto EndPart = [&]
    {
        const QString strPart = JoinTrimmed(current);
        if (!strPart.isEmpty() && !parts.contains(strPart))
            parts << strPart;
        current.clear();
    };
    for (const QString& strLine : a_strError.split(u'\n'))
    {
        if (IsSeparatorLine(strLine))
            EndPart();
        else if (IsLocationLine(strLine))
            details << strLine;
        else
            current << strLine;
    }
    EndPart();
    return {parts.join(QStringLiteral("\n\n")), details.join(u'\n')};
}
