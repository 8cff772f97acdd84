#include "run/merge_run.h"
#include "test_support.h"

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

}  // namespace
