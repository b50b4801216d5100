// SPDX-License-Identifier: MIT
#include "model_test_support.h"

#include <cstdlib>

LoaderModelTest::LoaderModelTest() {
    for (int number = 1; number <= 4; ++number) {
        MapPort(number, scratch.Path("no-such-port-" + std::to_string(number)));
    }
    view.Attach(model);
    model.OnInitDialog();
}

void LoaderModelTest::MapPort(int number, const std::string& device) {
    const std::string variable = "ZENTRIK_COM" + std::to_string(number);
    setenv(variable.c_str(), device.c_str(), 1);
}

void LoaderModelTest::Browse(std::optional<std::string> answer) {
    view.openAnswers.push_back(std::move(answer));
    model.OnBrowse();
}
