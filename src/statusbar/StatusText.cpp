#include "statusbar/StatusText.h"

#include "app/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "widgets/TVXColor.h"

namespace {

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

QColor StatusText::riseColor()
{
    return TVXColor::colorWithHex(0x16A085);
}

QColor StatusText::fallColor()
{
    return TVXColor::colorWithHex(0xE74C3C);
}

QColor StatusText::neutralColor()
{
    return TVXColor::colorWithHex(0x000000);
}

StatusText StatusText::compute(const TVXAgentMap &records, const QVariant &agentKey,
                               const QVariant &currency)
{
    const TVXAgent *agent = statusItemAgent(records, agentKey);
    return {statusItemAgentPrice(agent, currency), statusItemColor(agent)};
}

StatusText StatusText::fromSettings(const TVXAgentMap &records, const SettingsStore &store)
{
    return compute(records, store.value(SettingsKeys::DefaultStatusItemAgent),
                   store.value(SettingsKeys::DefaultCurrency));
}

const TVXAgent *StatusText::statusItemAgent(const TVXAgentMap &records, const QVariant &agentKey)
{
    if (records.isEmpty() || !isText(agentKey)) {
        return nullptr;
    }
    const auto it = records.constFind(agentKey.toString());
    return it == records.constEnd() ? nullptr : &*it;
}

QString StatusText::statusItemAgentPrice(const TVXAgent *agent, const QVariant &currency)
{
    if (!agent || !isText(currency)) {
        return {};
    }
    const QString code = currency.toString();
    if (code == u"USD") {
        return u'$' + QString::number(agent->lastPrice().usd().integerValue());
    }
    if (code == u"CNY") {
        return u'\uFFE5' + QString::number(agent->lastPrice().cny().integerValue());
    }
    return {};
}

QColor StatusText::statusItemColor(const TVXAgent *agent)
{
    if (!agent) {
        return neutralColor();
    }
    // Only the yuan prices decide, whatever the display currency.
    const double d =
        agent->lastPrice().cny().doubleValue() - agent->preLastPrice().cny().doubleValue();
    if (d > 0) {
        return riseColor();
    }
    if (d < 0) {
        return fallColor();
    }
    return neutralColor();
}
