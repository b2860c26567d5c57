/*
 * Supplies products as texts and tones by role, and sizes and steers the view that shows them as
 * tiles. The model works out each value on request from the product and the current settings, and
 * the delegate turns the values into a drawing. The view refits the tile width whenever its
 * viewport is resized or the tile height changes. Keyboard and pointer input both end in the
 * delegate's signals, so a listener connects to tiles() for either.
 */
#include "selling/screens/product_grid.h"

#include "catalogue/product_text.h"
#include "catalogue/stock_rules.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/translations.h"
#include "selling/screens/product_tile.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace calvera {

ProductGridModel::ProductGridModel(AppState& state, QObject* parent) : ProductRowsModel(parent), state_(state) {}

QVariant ProductGridModel::data(const QModelIndex& index, int role) const {
    const std::shared_ptr<const Product> p = product(index.row());
    if (!p) return {};
    // Read on each call, so a changed currency or expiry limit shows at the next paint without
    // replacing the rows.
    const Settings& settings = state_.data().settings;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: return p->name;
    case RxOnlyRole: return p->rxOnly;
    case DescriptionRole: return productDescription(*p);
    case PriceTextRole: return moneyText(p->price, settings.currency);
    case ExpiryToneRole: return int(expiryTone(p->earliestExpiry(), state_.now(), settings.expiryWarnDays));
    case StockTextRole:
        // The delegate draws no stock badge for an empty text. A tracked stock of 0 or below reads
        // "Out".
        if (!p->trackStock) return QString();
        return p->stock <= 0 ? translate(QStringLiteral("Out")) : stockText(*p);
    case StockToneRole:
        // Inside this class StockTone means the nested enum, so the rule's own enum is spelled
        // calvera::StockTone and mapped case by case instead of cast.
        switch (stockTone(*p, settings)) {
        case calvera::StockTone::bad: return int(StockTone::Bad);
        case calvera::StockTone::warn: return int(StockTone::Warn);
        case calvera::StockTone::good: break;
        }
        return int(StockTone::Good);
    case LooseLabelRole:
        return ProductTile::hasLooseButton(*p) ? ProductTile::looseLabel(*p, settings.currency) : QString();
    default: return {};
    }
}

ProductGrid::ProductGrid(AppState& state, QWidget* parent)
    : QListView(parent),
      model_(new ProductGridModel(state, this)),
      tiles_(new ProductTile(this)),
      tileHeight_(ProductTile::kWideHeight) {
    setObjectName(QStringLiteral("productGrid"));
    setModel(model_);
    setItemDelegate(tiles_);
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(false);
    setSpacing(ProductTile::kGap / 2);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Hover reaches the delegate as State_MouseOver, which tints the tile and its loose button.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    verticalScrollBar()->setSingleStep(24);
}

void ProductGrid::setTileHeight(int height) {
    if (height == tileHeight_) return;
    tileHeight_ = height;
    fitTiles();
}

QSize ProductGrid::tileSize() const { return tiles_->tileSize(); }

QRect ProductGrid::tileRect(int row) const { return visualRect(model_->index(row)); }

void ProductGrid::fitTiles() {
    // Each tile has half a gap on every side, so neighbours stand a whole gap apart.
    const int gap = ProductTile::kGap;
    const int width = std::max(0, viewport()->width() - 1);
    // Rounds up, so there are enough columns that no tile needs to pass kMaxWidth, and at least
    // one, which keeps the division below valid. If kMaxWidth were 240 and kGap 10, a width of
    // 1000 would give 1249 / 250 = 4 columns, each 990 / 4 - 10 = 237 wide.
    const int columns = std::max(1, (width + ProductTile::kMaxWidth + gap - 1) / (ProductTile::kMaxWidth + gap));
    // The view lays items out with half a gap before the first and wraps a row a little early,
    // so a whole gap is kept back.
    const int tileWidth = std::clamp((width - gap) / columns - gap, 60, int(ProductTile::kMaxWidth));
    const QSize size(tileWidth, tileHeight_);
    // Stops here when nothing changed, so a resize that leaves the tiles alike costs no new
    // layout.
    if (size == tiles_->tileSize()) return;
    tiles_->setTileSize(size);
    scheduleDelayedItemsLayout();
    viewport()->update();
}

bool ProductGrid::viewportEvent(QEvent* event) {
    // Fits first, so the base class handles the resize with the new tile size already set.
    if (event->type() == QEvent::Resize) fitTiles();
    return QListView::viewportEvent(event);
}

void ProductGrid::keyPressEvent(QKeyEvent* event) {
    const bool activate = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                          event->key() == Qt::Key_Space;
    if (activate && currentIndex().isValid()) {
        if (std::shared_ptr<const Product> p = model_->product(currentIndex().row())) {
            // Emits the delegate's own signal, so a key press takes the same path as a tap on the
            // tile.
            Q_EMIT tiles_->addPack(std::move(p));
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void ProductGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The view would take the pair for a double click and drop the second release, so the second
    // tap would add nothing. As a press, its release adds one item like the first one did.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(), event->globalPosition(),
                      event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    mousePressEvent(&press);
}

}  // namespace calvera
