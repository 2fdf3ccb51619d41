/*
 * Turns a node's raw numbers into the text shown to the user, and a typed address back into a
 * number. The formatting functions keep no state: each builds its string from its arguments. Words
 * go through translate() under one context, while addresses, temperatures and voltages have a
 * fixed form.
 */
#include "model/NodeText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>

namespace NodeText {

QString address(int address)
{
    return QString::asprintf("0x%04X", unsigned(address));
}

// -18 C gives (-162 + 160) / 5 = 0, where the exact value is -0.4.
int fahrenheit(int celsius)
{
    // Exact in whole numbers: C * 9/5 + 32 over a common denominator, and
    // integer division cuts towards zero just as the label always has.
    return (celsius * 9 + 160) / 5;
}

QString temperature(int celsius, NodeRole role, bool inCelsius)
{
    if (inCelsius)
        return QString::asprintf("%02d\u00B0C", celsius);
    // Checked before converting, because a zero reading would otherwise come out as 32.
    if (role == NodeRole::Placeholder)
        return QStringLiteral("00\u00B0F");
    return QString::asprintf("%02d\u00B0F", fahrenheit(celsius));
}

QString voltage(int voltageTenths)
{
    return QString::asprintf("%.1fV", voltageTenths / 10.0);
}

QString state(NodeRole role, bool reported)
{
    // The reported flag matters only for a placeholder.
    if (role != NodeRole::Placeholder)
        return QCoreApplication::translate("NodeText", "live");
    return reported ? QCoreApplication::translate("NodeText", "silent")
                    : QCoreApplication::translate("NodeText", "placeholder");
}

QString role(NodeRole role)
{
    switch (role) {
    case NodeRole::Sink:
        return QCoreApplication::translate("NodeText", "sink");
    case NodeRole::Router:
    case NodeRole::Placeholder:
        return QCoreApplication::translate("NodeText", "router");
    case NodeRole::EndDevice:
        return QCoreApplication::translate("NodeText", "end device");
    default:
        return QCoreApplication::translate("NodeText", "unclassified");
    }
}

QString age(qint64 ageMs)
{
    // A negative age reads as 0 s. Units are cut, not rounded: 119 s is 1 min.
    const qint64 seconds = std::max<qint64>(0, ageMs / 1000);
    if (seconds < 60)
        return QCoreApplication::translate("NodeText", "%1 s ago").arg(seconds);
    if (seconds < 3600)
        return QCoreApplication::translate("NodeText", "%1 min ago").arg(seconds / 60);
    return QCoreApplication::translate("NodeText", "%1 h ago").arg(seconds / 3600);
}

} // namespace NodeText

namespace {
constexpr int largestAddress = 0xFFFF;
} // namespace

std::optional<int> parseNodeAddress(const QString& text)
{
    const QString typed = text.trimmed();
    // Hex is told by its prefix or by a letter digit; plain digits are decimal.
    static const QRegularExpression hex(QStringLiteral("^(0[xX])?([0-9A-Fa-f]+)$"));
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    bool ok = false;
    qulonglong value = 0;
    const QRegularExpressionMatch match = hex.match(typed);
    if (!match.hasMatch())
        return std::nullopt;
    // Digits alone match the hex pattern too, so they are told apart here: 10 is ten, while 0x10
    // is 16 and 1A is 26.
    if (match.capturedLength(1) == 0 && decimal.match(typed).hasMatch())
        value = typed.toULongLong(&ok, 10);
    else
        value = match.captured(2).toULongLong(&ok, 16);
    // ok is false when the digits overflow 64 bits, so very long input is refused here as well.
    if (!ok || value > largestAddress)
        return std::nullopt;
    return int(value);
}
