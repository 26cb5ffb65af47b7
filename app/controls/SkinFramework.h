#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace pictavon {

// Gives a window a different look from a skin file, which is a Qt style sheet.
// Use: loadSkin(), then set bit 1 of the apply options and switch the options
// on, then applyWindow().
class SkinFramework : public QObject {
    Q_OBJECT
public:
    enum class Option {
        Dialogs,  // message boxes and dialogs take the skin too
        Tooltips, // tooltips take the skinned window's colours
    };
    static constexpr int kApplyToChildren = 1; // bit 1 of the apply options

    explicit SkinFramework(QObject* parent = nullptr);

    // Reads the skin file; `section` names a part of it (unused: a style sheet has one).
    bool loadSkin(const QString& path, const QString& section);
    int applyOptions() const { return applyOptions_; }
    void setApplyOptions(int options) { applyOptions_ = options; }
    void setOption(Option option, bool on);
    bool option(Option option) const;
    void applyWindow(QWidget* window);

    const QString& styleSheet() const { return styleSheet_; }

private:
    QString styleSheet_;
    int applyOptions_ = 0;
    bool dialogs_ = false;
    bool tooltips_ = false;
};

} // namespace pictavon
