<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AboutPane</name>
    <message>
        <source>比特币与莱特币行情，常驻系统托盘。</source>
        <translation>Bitcoin and Litecoin prices, always in the system tray.</translation>
    </message>
    <message>
        <source>意见反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>AlertCheck</name>
    <message>
        <source>%1的价格已经%2%3%4</source>
        <extracomment>A fired alert. %1 market name, %2 condition (&quot;above&quot;), %3 currency sign, %4 threshold.</extracomment>
        <translation>The price of %1 is now %2 %3%4</translation>
    </message>
    <message>
        <source>%1的价格已经上涨%2%，现价%3</source>
        <translation>The price of %1 rose %2%, now %3</translation>
    </message>
    <message>
        <source>%1的价格已经下跌%2%，现价%3</source>
        <translation>The price of %1 fell %2%, now %3</translation>
    </message>
</context>
<context>
    <name>AlertLabels</name>
    <message>
        <source>大于</source>
        <extracomment>An alert&apos;s condition: the price is above the threshold.</extracomment>
        <translation>above</translation>
    </message>
    <message>
        <source>小于</source>
        <extracomment>An alert&apos;s condition: the price is below the threshold.</extracomment>
        <translation>below</translation>
    </message>
    <message>
        <source>涨跌超过</source>
        <extracomment>An alert&apos;s condition: the price moved by at least this many percent.</extracomment>
        <translation>moves by</translation>
    </message>
</context>
<context>
    <name>AlertRowEditor</name>
    <message>
        <source>市场</source>
        <translation>Market</translation>
    </message>
    <message>
        <source>条件</source>
        <translation>Condition</translation>
    </message>
    <message>
        <source>货币</source>
        <translation>Currency</translation>
    </message>
    <message>
        <source>价格</source>
        <translation>Price</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>重新提醒</source>
        <translation>Alert again</translation>
    </message>
</context>
<context>
    <name>AlertsPane</name>
    <message>
        <source>添加提醒</source>
        <translation>Add an alert</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>提醒</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>提醒时播放声音</source>
        <translation>Play a sound with an alert</translation>
    </message>
    <message>
        <source>提醒声音</source>
        <translation>Alert sound</translation>
    </message>
</context>
<context>
    <name>DailyChange</name>
    <message>
        <source>24h</source>
        <translation>24h</translation>
    </message>
</context>
<context>
    <name>GeneralPane</name>
    <message>
        <source>显示货币：</source>
        <translation>Display currency:</translation>
    </message>
    <message>
        <source>显示货币</source>
        <translation>Display currency</translation>
    </message>
    <message>
        <source>状态栏行情：</source>
        <translation>Market in the status bar:</translation>
    </message>
    <message>
        <source>状态栏行情</source>
        <translation>Market in the status bar</translation>
    </message>
    <message>
        <source>刷新间隔（秒）：</source>
        <translation>Refresh interval (seconds):</translation>
    </message>
    <message>
        <source>刷新间隔（秒）</source>
        <translation>Refresh interval (seconds)</translation>
    </message>
    <message>
        <source>比特币行情</source>
        <translation>Bitcoin markets</translation>
    </message>
    <message>
        <source>莱特币行情</source>
        <translation>Litecoin markets</translation>
    </message>
    <message>
        <source>行情选择在重新启动后生效。</source>
        <translation>A new choice of markets shows after a restart.</translation>
    </message>
    <message>
        <source>重新启动</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>General</translation>
    </message>
    <message>
        <source>比特币</source>
        <translation>Bitcoin</translation>
    </message>
    <message>
        <source>莱特币</source>
        <translation>Litecoin</translation>
    </message>
    <message>
        <source>小数位：</source>
        <translation>Decimals:</translation>
    </message>
    <message>
        <source>价格显示的小数位数，多出的位数直接舍去</source>
        <translation>How many decimals prices show; further digits are cut off, never rounded</translation>
    </message>
    <message>
        <source>登录时启动</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>更多状态栏行情 %1</source>
        <translation>More status bar market %1</translation>
    </message>
    <message>
        <source>更多状态栏行情：</source>
        <translation>More in the status bar:</translation>
    </message>
    <message>
        <source>更多行情</source>
        <translation>More markets</translation>
    </message>
    <message>
        <source>走势：表格中显示最近24小时，点击行情打开走势图</source>
        <translation>Trend: the last 24 hours in the table, a click on a market for its chart</translation>
    </message>
</context>
<context>
    <name>HistoryClient</name>
    <message>
        <source>此服务器不提供历史行情</source>
        <translation>no history from this server</translation>
    </message>
</context>
<context>
    <name>MarketCatalogue</name>
    <message>
        <source>最新</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>买一</source>
        <translation>Bid</translation>
    </message>
    <message>
        <source>卖一</source>
        <translation>Ask</translation>
    </message>
    <message>
        <source>最高</source>
        <translation>High</translation>
    </message>
    <message>
        <source>最低</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>成交</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>MarketChoiceHint</name>
    <message>
        <source>右键选择状态栏行情</source>
        <translation>Right-click to choose the market shown here</translation>
    </message>
</context>
<context>
    <name>MarketTableModel</name>
    <message>
        <source>最后更新于:%1</source>
        <extracomment>The popover&apos;s footer; %1 is the server&apos;s update time, as it sent it.</extracomment>
        <translation>Last updated: %1</translation>
    </message>
    <message>
        <source>暂无</source>
        <translation>not yet</translation>
    </message>
    <message>
        <source>市场(%1)</source>
        <extracomment>The name column&apos;s title; %1 is the currency sign, $ or ￥.</extracomment>
        <translation>Market (%1)</translation>
    </message>
    <message>
        <source>走势</source>
        <extracomment>The title of the column of the last day&apos;s line.</extracomment>
        <translation>Trend</translation>
    </message>
    <message>
        <source>服务器没有发送这个市场的数据</source>
        <extracomment>The tool tip of a table row whose market the ticker server sends nothing for.</extracomment>
        <translation>The server sends no data for this market</translation>
    </message>
    <message>
        <source>尚无美元兑人民币汇率</source>
        <extracomment>The tool tip of a yuan price the server cannot make yet.</extracomment>
        <translation>No USD/CNY rate yet</translation>
    </message>
    <message>
        <source>服务器没有发送这个值</source>
        <extracomment>The tool tip of a table cell whose value the ticker server did not send.</extracomment>
        <translation>The server did not send this value</translation>
    </message>
</context>
<context>
    <name>MissingTrayNotice</name>
    <message>
        <source>桌面没有系统托盘：Tarvex 的价格显示在一个小窗口中。</source>
        <translation>This desktop has no system tray: Tarvex shows its price in a small window.</translation>
    </message>
    <message>
        <source>GNOME 需要 AppIndicator 扩展：安装 %1，启用后重新登录。</source>
        <translation>GNOME needs the AppIndicator extension: install %1, enable it and log in again.</translation>
    </message>
</context>
<context>
    <name>PopoverContent</name>
    <message>
        <source>Tarvex</source>
        <translation>Tarvex</translation>
    </message>
    <message>
        <source>打开捐助页面</source>
        <translation>Open the donation page</translation>
    </message>
    <message>
        <source>捐助</source>
        <translation>Donate</translation>
    </message>
    <message>
        <source>打开设置窗口</source>
        <translation>Open the settings window</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>退出 Tarvex</source>
        <translation>Quit Tarvex</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>走势图</source>
        <extracomment>The menu of a market row in the popover: opens that market&apos;s chart.</extracomment>
        <translation>Chart</translation>
    </message>
</context>
<context>
    <name>PreferencesWindow</name>
    <message>
        <source>设置</source>
        <extracomment>The preferences window&apos;s title.</extracomment>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>PriceChartWindow</name>
    <message>
        <source>7天</source>
        <extracomment>A range of the chart: the last seven days.</extracomment>
        <translation>7 d</translation>
    </message>
    <message>
        <source>30天</source>
        <extracomment>A range of the chart: the last thirty days.</extracomment>
        <translation>30 d</translation>
    </message>
    <message>
        <source>24小时</source>
        <extracomment>A range of the chart: the last 24 hours.</extracomment>
        <translation>24 h</translation>
    </message>
    <message>
        <source>%1 走势</source>
        <extracomment>The chart window&apos;s title; %1 is the market&apos;s name.</extracomment>
        <translation>%1 chart</translation>
    </message>
    <message>
        <source>正在载入…</source>
        <extracomment>While the chart waits for the server&apos;s answer.</extracomment>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>无法载入历史行情：%1</source>
        <extracomment>The chart&apos;s request failed; %1 says why.</extracomment>
        <translation>The price history could not be loaded: %1</translation>
    </message>
    <message>
        <source>这段时间没有行情</source>
        <extracomment>The chart of a range in which the server has no prices of the market.</extracomment>
        <translation>No prices in this range</translation>
    </message>
    <message>
        <source>最新 %1   最高 %2   最低 %3</source>
        <extracomment>Above the chart: the range&apos;s last, highest and lowest prices.</extracomment>
        <translation>Last %1   High %2   Low %3</translation>
    </message>
</context>
<context>
    <name>PriceDecimals</name>
    <message>
        <source>自动</source>
        <translation>auto</translation>
    </message>
</context>
<context>
    <name>ServerStartHint</name>
    <message>
        <source>启动行情服务器：%1</source>
        <translation>Start the ticker server: %1</translation>
    </message>
</context>
<context>
    <name>Staleness</name>
    <message>
        <source>%1秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1分钟</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1小时</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>数据已过期（%1）</source>
        <translation>Data is stale (%1)</translation>
    </message>
    <message>
        <source>数据已过期，自 %1 起</source>
        <translation>Data is stale since %1</translation>
    </message>
</context>
<context>
    <name>StatusMenu</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>状态栏行情</source>
        <translation>Market in the status bar</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>显示行情</source>
        <translation>Show prices</translation>
    </message>
</context>
<context>
    <name>StatusReport</name>
    <message>
        <source>暂无该市场的数据</source>
        <translation>No data for this market</translation>
    </message>
    <message>
        <source>数据已过期(%1秒)</source>
        <translation>Data is stale (%1 s)</translation>
    </message>
    <message>
        <source>更新失败:%1</source>
        <translation>Update failed: %1</translation>
    </message>
    <message>
        <source>尚无美元兑人民币汇率</source>
        <translation>No USD/CNY rate yet</translation>
    </message>
</context>
<context>
    <name>TableCommand</name>
    <message>
        <source>走势</source>
        <translation>Trend</translation>
    </message>
</context>
<context>
    <name>TableFooter</name>
    <message>
        <source>服务器没有发送所选市场的数据</source>
        <extracomment>The server answered without the markets chosen, and says nothing of its exchanges.</extracomment>
        <translation>The server sends no data for the markets chosen</translation>
    </message>
    <message>
        <source>服务器在等待交易所的首次回应(%1 个中 %2 个)</source>
        <extracomment>%1 exchanges polled, %2 of them have not answered since the server started.</extracomment>
        <translation>The server is waiting for the exchanges to answer (%2 of %1)</translation>
    </message>
    <message>
        <source>服务器连不上任何交易所(%1 个全部失败)</source>
        <extracomment>%1: how many exchanges the server polls; every one failed at its last poll.</extracomment>
        <translation>The server reaches no exchange (all %1 fail)</translation>
    </message>
    <message>
        <source>没有交易所提供所选市场(%1 个交易所中 %2 个失败)</source>
        <extracomment>%1 exchanges polled, %2 of them failed at their last poll.</extracomment>
        <translation>No exchange serves the markets chosen (%2 of %1 exchanges fail)</translation>
    </message>
    <message>
        <source>没有交易所提供所选市场</source>
        <translation>No exchange serves the markets chosen</translation>
    </message>
    <message>
        <source>无法从 %1 取得行情:%2</source>
        <extracomment>%1: the ticker server&apos;s address; %2: why the fetch failed.</extracomment>
        <translation>Cannot get prices from %1: %2</translation>
    </message>
    <message>
        <source>尚无美元兑人民币汇率,人民币价格暂缺</source>
        <translation>No USD/CNY rate yet: no yuan prices</translation>
    </message>
    <message>
        <source>服务器没有发送所选市场的价格</source>
        <translation>The server sends no prices for the markets chosen</translation>
    </message>
    <message>
        <source>汇率 %1(固定)</source>
        <extracomment>The USD/CNY rate, given to the server as a fixed number.</extracomment>
        <translation>USD/CNY %1 (fixed)</translation>
    </message>
    <message>
        <source>汇率 %1</source>
        <extracomment>The USD/CNY rate yuan prices are made with, of no known day.</extracomment>
        <translation>USD/CNY %1</translation>
    </message>
    <message>
        <source>汇率 %1 · %2</source>
        <extracomment>The USD/CNY rate yuan prices are made with, and the day it is of.</extracomment>
        <translation>USD/CNY %1 · %2</translation>
    </message>
    <message>
        <source>%1(已过期)</source>
        <extracomment>A USD/CNY rate more than seven days old: yuan prices are stale.</extracomment>
        <translation>%1 (stale)</translation>
    </message>
</context>
</TS>
