// SPDX-License-Identifier: MIT
#include "model_test_support.h"

LoaderModelTest::LoaderModelTest() {
    view.Attach(model);
    model.OnInitDialog();
}

void LoaderModelTest::Browse(std::optional<std::string> answer) {
    view.openAnswers.push_back(std::move(answer));
    model.OnBrowse();
}
