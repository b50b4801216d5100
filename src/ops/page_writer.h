// SPDX-License-Identifier: MIT
#pragma once
// How an upload's pages reach the flash: one small interface for each way a bootloader takes
// them ('P' in the bootloader's order, 'W' by number, two 'W' in flight, only the pages that
// changed), and the one loop that drives any of them while the progress follows.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "link/bootloader_link.h"
#include "ops/upload_progress.h"

// How a writer's step ended; a step that did not end Done ends the upload's pages.
enum class WriteStep { Done, Failed, Stopped };

// The pages an upload writes, in the order they go.
struct PagePlan {
    std::vector<unsigned> pages;
    // Every page of the image, from 0: the progress counts the image's bytes and shows once
    // more after the last page, as when the end of a file is read. Otherwise it counts the
    // pages of the plan.
    bool wholeImage = true;
};

class PageWriter {
public:
    // `image` in the device's pages of `pageSize` bytes, the last one's tail erased as it goes.
    PageWriter(const std::vector<uint8_t>& image, unsigned pageSize, CBootloaderLink& link)
        : m_image(image), m_pageSize(pageSize), m_link(link) {}
    virtual ~PageWriter() = default;
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // The pages to write before the first goes out: every page of the image unless the writer
    // knows better. Nothing when it was stopped on the way.
    virtual std::optional<PagePlan> Plan();
    // Sends page `index`; `nextFollows` when the page after it in the flash goes next (a writer
    // may have it erased meanwhile). Each page is told to OnWritten once it is known written:
    // for a writer that keeps pages in flight, after later Puts.
    virtual WriteStep Put(unsigned index, bool nextFollows) = 0;
    // After the last Put: the pages still in flight are waited for.
    virtual WriteStep Finish() { return WriteStep::Done; }

    // Hears each page written, and whether it may not have landed (acknowledged only after a
    // repeat request).
    void OnWritten(std::function<void(unsigned index, bool uncertain)> written) {
        m_written = std::move(written);
    }
    // The page a Failed step could not write, and whether the bootloader refused it (NAK).
    unsigned FailedPage() const { return m_failedPage; }
    bool FailedRefused() const { return m_failedRefused; }
    unsigned PageCount() const;
    unsigned PageSize() const { return m_pageSize; }
    uint64_t ImageBytes() const { return m_image.size(); }

protected:
    std::vector<uint8_t> Page(unsigned index) const;
    WriteStep Written(unsigned index, bool uncertain = false);
    WriteStep Failed(unsigned index, const LinkResult& write);

    const std::vector<uint8_t>& m_image;
    const unsigned m_pageSize;
    CBootloaderLink& m_link;

private:
    std::function<void(unsigned, bool)> m_written;
    unsigned m_failedPage = 0;
    bool m_failedRefused = false;
};

// 'P': the pages in the bootloader's own order, as any bootloader takes them. A page
// acknowledged only in answer to a '4' follow-up is written but uncertain.
class InOrderWriter : public PageWriter {
public:
    using PageWriter::PageWriter;
    WriteStep Put(unsigned index, bool nextFollows) override;
};

// 'W': each page by its number, sent again until its own `w` comes (WritePageAt), so a
// repeat can never shift the image; with `eraseAhead`, the page behind it is erased while
// the next frame comes.
class ByNumberWriter : public PageWriter {
public:
    ByNumberWriter(const std::vector<uint8_t>& image, unsigned pageSize, CBootloaderLink& link,
                   bool eraseAhead)
        : PageWriter(image, pageSize, link), m_eraseAhead(eraseAhead) {}
    WriteStep Put(unsigned index, bool nextFollows) override;

protected:
    bool EraseNext(bool nextFollows) const { return m_eraseAhead && nextFollows; }

private:
    const bool m_eraseAhead;
};

enum class PageLoopResult { Sent, WriteFailed, Interrupted };

struct PagesWritten {
    PageLoopResult result = PageLoopResult::Sent;
    unsigned written = 0;
    unsigned failedPage = 0;     // with WriteFailed: the page that was not taken, and whether
    bool failedRefused = false;  // the bootloader refused it (NAK)
    std::vector<unsigned> uncertainPages;  // in the order written
};

// The plan's pages through `writer`, a stop asked for before each; after each page written the
// bar, the label and a show point, starting from the Ready stage.
PagesWritten WritePages(PageWriter& writer, const PagePlan& plan, UploadUi& ui);
