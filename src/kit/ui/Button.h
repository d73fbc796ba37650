// Button: the custom-type button. Title, title colour, attributed title, image and background
// image per control state (a state with none set uses the normal one), image and title drawn side
// by side and aligned as a group inside the content insets, each moved by its own insets. A
// custom button darkens its image while highlighted unless a highlighted image was given.
#pragma once

#include "kit/ui/AttributedText.h"
#include "kit/ui/Control.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/Label.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <memory>

namespace kit::ui {

class Button : public Control {
public:
    enum class HorizontalAlignment { Center, Left, Right, Fill };

    Button();
    explicit Button(const QRectF& frame);

    void setTitle(const QString& title, unsigned state = Normal);
    QString title(unsigned state = Normal) const;
    void setTitleColor(const QColor& color, unsigned state = Normal);
    QColor titleColor(unsigned state = Normal) const;
    void setAttributedTitle(const AttributedText& title, unsigned state = Normal);
    void setImage(const QImage& image, unsigned state = Normal);
    QImage image(unsigned state = Normal) const;
    void setBackgroundImage(const QImage& image, unsigned state = Normal);
    QImage backgroundImage(unsigned state = Normal) const;

    // Loads the image (or background image) for `state` through the image cache, showing
    // `placeholder` meanwhile; a later load for the same slot cancels the earlier one. Animated
    // images show their first frame. The picture is held at no more than the size it is drawn
    // in (the content box, or the whole bounds for a background) on this screen; a button
    // without a size waits for one as ImageView does, and one that grows asks again.
    void setImageWithURL(const QUrl& url, unsigned state = Normal,
                         const QImage& placeholder = QImage());
    void setBackgroundImageWithURL(const QUrl& url, unsigned state = Normal,
                                   const QImage& placeholder = QImage());
    void setImageCache(ImageCache* cache) { m_cache = cache; }

    // What the current state shows.
    QString currentTitle() const;
    QColor currentTitleColor() const;
    QImage currentImage() const;
    QImage currentBackgroundImage() const;

    // The title's font, alignment and line count live on this label (not in the view tree).
    Label& titleLabel() { return *m_titleLabel; }
    void setFont(const QFont& font); // shorthand for titleLabel().setFont

    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    HorizontalAlignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(HorizontalAlignment alignment);
    bool adjustsImageWhenHighlighted() const { return m_adjustImage; }
    void setAdjustsImageWhenHighlighted(bool adjust);

    // Where the image and the title go in the current state (bounds coordinates).
    QRectF imageRect() const;
    QRectF titleRect() const;

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }

protected:
    void stateChanged() override;

private:
    template <class T> const T* lookup(const std::map<unsigned, T>& values, unsigned state) const;
    void refreshTitle();
    void layoutContent(QRectF* imageRect, QRectF* titleRect) const;

    std::map<unsigned, QString> m_titles;
    std::map<unsigned, QColor> m_titleColors;
    std::map<unsigned, AttributedText> m_attributedTitles;
    std::map<unsigned, QImage> m_images;
    std::map<unsigned, QImage> m_backgrounds;
    std::shared_ptr<Label> m_titleLabel;
    EdgeInsets m_contentInsets, m_imageInsets, m_titleInsets;
    HorizontalAlignment m_hAlign = HorizontalAlignment::Center;
    bool m_adjustImage = true;
    // A picture loaded from a URL into one slot (background or not, state).
    using Slot = std::pair<bool, unsigned>;
    struct URLLoad {
        QUrl url;
        std::shared_ptr<ImageCache::Request> request; // on its way
        QSize box;                                    // asked for (on its way) or shown
        std::shared_ptr<ImageCache::Hold> hold;       // the shown picture, in the budget
        bool pending = false;                         // waiting for a size
        std::uint64_t generation = 0;
    };
    void loadURL(const QUrl& url, unsigned state, bool background, const QImage& placeholder);
    void startURLLoad(Slot slot);
    QSize urlBox(bool background) const;
    std::map<Slot, URLLoad> m_urlLoads;
    std::uint64_t m_urlGeneration = 0;
    ImageCache* m_cache = nullptr;
    mutable QImage m_darkened; // highlighted form of the normal image
    mutable qint64 m_darkenedKey = 0;
};

} // namespace kit::ui
