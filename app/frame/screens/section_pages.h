#pragma once
// Which page each section of the home shell shows. The entry point fills one value and hands it to
// the shell's constructor, so that no page is registered process-wide; a section without a page
// shows a plain placeholder.

#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>

namespace calvera {

class AppState;

// The sections in the order of the navigation; the value is the index.
enum class ShellSection { sell, sales, products, customers, reports, settings };
inline constexpr int kShellSectionCount = 6;

class SectionPages {
public:
    // Builds a section's page as a child of parent.
    using PageFactory = std::function<QWidget*(AppState& state, QWidget* parent)>;

    // The page of section from now on; an empty function restores the placeholder.
    SectionPages& set(ShellSection section, PageFactory factory) {
        factories_[std::size_t(section)] = std::move(factory);
        return *this;
    }
    // The page is a Page(state, parent).
    template <class Page>
    SectionPages& set(ShellSection section) {
        return set(section, [](AppState& state, QWidget* parent) -> QWidget* { return new Page(state, parent); });
    }

    // The factory of section; empty for the placeholder.
    const PageFactory& of(ShellSection section) const { return factories_[std::size_t(section)]; }

private:
    std::array<PageFactory, kShellSectionCount> factories_;
};

}  // namespace calvera
