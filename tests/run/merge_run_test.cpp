#include "run/merge_run.h"
#include "test_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <new>

using namespace testing_support;

namespace {

// A failure that is not the run's own error still ends the run with its two lines.
class TThrowingUi : public TFakeUi {
public:
    bool Confirm(TQuestion, const QString&, const QString&, TDialogIcon) override { throw std::bad_alloc(); }
};

TEST(RunDriver, AnyFailureEndsTheRunWithAMessage) {
    TTempRoot root;
    WriteEmptyInputs(root.Root(), false, false);
    TThrowingUi ui;
    TMergeRun run(ui);
    EXPECT_FALSE(run.Run(root.Root(), {}));
    EXPECT_EQ(ui.Protocol.mid(1), (QStringList{QStringLiteral("Ошибка - Недостаточно памяти для обработки файлов настроек"),
                                               QStringLiteral("Завершено с ошибкой")}));
}

// A run killed while writing its working copies (on Windows) left QSaveFile's temporaries; the
// next run removes those of its own working copies, and says so only when there were any.
TEST(RunDriver, SweepsTheLeftoversOfAKilledRun) {
    TTempRoot root;
    WriteEmptyInputs(root.Root());
    const QStringList leftovers = {QStringLiteral("Откуда/Scada/Settings/map.tmp.AbCdEf"),
                                   QStringLiteral("Откуда/Scada/Settings/opcclient.tmp.xYzQwE"),
                                   QStringLiteral("Откуда/Server/Settings/hwlayer.tmp.QQQQQQ")};
    const QStringList kept = {QStringLiteral("Откуда/Scada/Settings/map.conf.AbCdEf"),
                              QStringLiteral("Куда/Scada/Settings/map.tmp.AbCdEf")};
    for (const QString& name : leftovers + kept)
        WriteBytes(root.Root() + name, "x");
    const QString line = QStringLiteral("Удалены остатки прерванного запуска: 3");

    TFakeUi ui;
    TMergeRun run(ui);
    run.Run(root.Root(), {});
    EXPECT_EQ(ui.Protocol.count(line), 1) << ui.Protocol.join(u'\n').toStdString();
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(root.Root() + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(root.Root() + name)) << name.toStdString();

    TFakeUi again;
    TMergeRun next(again);
    next.Run(root.Root(), {});
    for (const QString& text : again.Protocol)
        EXPECT_FALSE(text.startsWith(QStringLiteral("Удалены остатки"))) << text.toStdString();
}

}  // namespace
