// SPDX-License-Identifier: MIT
#include "ops/page_writer.h"

#include <algorithm>

#include "image/flash_page.h"
#include "ops/page_compare.h"

std::optional<PagePlan> PageWriter::Plan() {
    PagePlan plan;
    plan.pages.resize(PageCount());
    for (unsigned page = 0; page < plan.pages.size(); ++page) {
        plan.pages[page] = page;
    }
    return plan;
}

unsigned PageWriter::PageCount() const {
    return static_cast<unsigned>(PagesFor(m_image.size(), m_pageSize));
}

std::vector<uint8_t> PageWriter::Page(unsigned index) const {
    return ImagePageBytes(m_image, index, m_pageSize);
}

WriteStep PageWriter::Written(unsigned index, bool uncertain) {
    if (m_written) {
        m_written(index, uncertain);
    }
    return WriteStep::Done;
}

WriteStep PageWriter::Failed(unsigned index, const LinkResult& write) {
    m_failedPage = index;
    m_failedRefused = write.refused;
    return WriteStep::Failed;
}

WriteStep InOrderWriter::Put(unsigned index, bool /*nextFollows*/) {
    const PageResult write = m_link.WritePage(Page(index).data());
    if (!write) {
        return Failed(index, write);
    }
    return Written(index, write.uncertain);
}

WriteStep ByNumberWriter::Put(unsigned index, bool nextFollows) {
    const LinkResult write = m_link.WritePageAt(static_cast<uint16_t>(index), Page(index).data(),
                                                EraseNext(nextFollows));
    if (!write) {
        return Failed(index, write);
    }
    return Written(index);
}

namespace {

constexpr unsigned kFullPercent = 100;

// The bar and the label as the pages are written, as a value for the front end.
class PageProgress {
public:
    PageProgress(const PagePlan& plan, uint64_t imageBytes, unsigned pageSize, UploadUi& ui)
        : m_ui(ui), m_pageSize(pageSize) {
        const auto count = static_cast<unsigned>(plan.pages.size());
        m_progress = {.stage = UploadStage::Ready,
                      .imageLength = plan.wholeImage ? imageBytes : uint64_t{count} * pageSize,
                      .pageCount = count};
        m_ui.ShowProgress(m_progress);
        m_progress.stage = UploadStage::Sending;
    }

    void Written() {
        ++m_progress.pagesSent;
        m_progress.bytesSent =
            std::min<uint64_t>(uint64_t{m_progress.pagesSent} * m_pageSize, m_progress.imageLength);
        m_progress.percent =
            static_cast<unsigned>(m_progress.bytesSent * kFullPercent / m_progress.imageLength);
        m_ui.ShowProgress(m_progress);
    }

    // The pass after the last page, as when the end of a file is read.
    void End() {
        m_progress.bytesSent = m_progress.imageLength;
        m_progress.percent = kFullPercent;
        m_ui.ShowProgress(m_progress);
    }

private:
    UploadUi& m_ui;
    const unsigned m_pageSize;
    UploadProgress m_progress;
};

}  // namespace

PagesWritten WritePages(PageWriter& writer, const PagePlan& plan, UploadUi& ui) {
    PagesWritten result;
    PageProgress progress(plan, writer.ImageBytes(), writer.PageSize(), ui);
    writer.OnWritten([&result, &progress](unsigned index, bool uncertain) {
        if (uncertain) {
            result.uncertainPages.push_back(index);
        }
        ++result.written;
        progress.Written();
    });
    const std::vector<unsigned>& pages = plan.pages;
    WriteStep step = WriteStep::Done;
    for (size_t i = 0; i < pages.size() && step == WriteStep::Done; ++i) {
        const bool nextFollows = i + 1 < pages.size() && pages[i + 1] == pages[i] + 1;
        step = ui.StopRequested() ? WriteStep::Stopped : writer.Put(pages[i], nextFollows);
    }
    if (step == WriteStep::Done) {
        step = writer.Finish();
    }
    writer.OnWritten({});
    if (step == WriteStep::Done) {
        if (plan.wholeImage || pages.empty()) {
            progress.End();
        }
    } else if (step == WriteStep::Failed && !ui.StopRequested()) {
        result.result = PageLoopResult::WriteFailed;
        result.failedPage = writer.FailedPage();
        result.failedRefused = writer.FailedRefused();
    } else {
        result.result = PageLoopResult::Interrupted;
    }
    return result;
}
