#pragma once

#include "market/TickerValue.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class MarketTableModel;
class QLabel;
class QPushButton;
class QTableView;

namespace Ui {
class PopoverContent;
}

// The popover's content: a view of the market table, the update time and
// the commands. The table and its texts come from whoever shows the feed;
// this only draws them and sizes itself to them.
class PopoverContent : public QWidget
{
    Q_OBJECT

public:
    // Geometry of the popover, in pixels: each row is 20 high at a pitch of
    // 22; a 35-high band under the table holds the update time and the
    // buttons, and 5 stay free above it.
    static constexpr int kRowHeight = 20;
    static constexpr int kRowPitch = 22;
    static constexpr int kBandHeight = 35;
    static constexpr int kTopMargin = 5;
    // The 走势 column, while shown.
    static constexpr int kTrendColumnWidth = 84;
    // For n markets: the whole content, and the table showing n + 1 rows.
    static constexpr int contentHeight(int marketCount) { return kRowPitch * marketCount + 62; }
    static constexpr int scrollViewHeight(int marketCount)
    {
        return kRowPitch * marketCount + kRowPitch;
    }

    // Shows `model`, which must outlive it.
    explicit PopoverContent(MarketTableModel &model, QWidget *parent = nullptr);
    ~PopoverContent() override;

    const TickerValue &updateTime() const { return m_updateTime; }
    void setUpdateTime(const TickerValue &updateTime);
    // Said after the update time while the prices are old; null: nothing.
    void setStaleText(const QString &text);
    // Lines under the table, above the update time and the buttons: why
    // the table shows no numbers, the rate of yuan prices. The popover
    // grows by their height; none: the design's layout.
    const QStringList &noteLines() const { return m_noteLines; }
    void setNoteLines(const QStringList &lines);

    MarketTableModel *model() const { return &m_model; }
    // Asking for a control below builds the form when it is not built yet.
    QTableView *tableView() const;
    QLabel *updateTimeLabel() const;
    QLabel *noteLabel() const;
    QPushButton *quitButton() const;
    QPushButton *settingButton() const;
    QPushButton *donationButton() const;

    bool isFormBuilt() const { return m_ui != nullptr; }
    void buildForm();

    // The form is built at the first show.
    void setVisible(bool visible) override;

Q_SIGNALS:
    // 设置 was pressed.
    void preferencesRequested();
    // While the 走势 column is shown: a market row was clicked, or its menu's
    // 走势图 chosen.
    void chartRequested(const QString &marketKey);
    // The content came on screen or left it (with its window).
    void shownChanged(bool shown);

public Q_SLOTS:
    void quit();
    void donation();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void requestChart(const QModelIndex &index);
    void showRowMenu(const QPoint &position);
    // The decimal places the value columns are wide enough for.
    int fittedPlaces() const;
    void fitColumns();
    void showNote();
    int noteHeight(int width) const;
    Ui::PopoverContent &ui() const;

    std::unique_ptr<Ui::PopoverContent> m_ui;
    MarketTableModel &m_model;
    TickerValue m_updateTime;
    QString m_staleText;
    QStringList m_noteLines;
    // Made with the form.
    QLabel *m_noteLabel = nullptr;
    int m_fittedPlaces = -1;
};
