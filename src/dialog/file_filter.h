// SPDX-License-Identifier: MIT
#pragma once
// The file-type list of an Open dialog, written as pairs of a display text and its patterns
// separated by '|' and ended by an empty pair: "Hex Files (*.hex)|*.hex||".

#include <string>
#include <vector>

struct FileFilter {
    std::string text;     // what the file-type list shows
    std::string pattern;  // one or more patterns separated by ';'
};

// Stops at the empty pair; a text without a pattern is dropped.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

struct OpenFileRequest {
    std::string title;
    std::vector<FileFilter> filters;  // the first is selected when the dialog opens
};
