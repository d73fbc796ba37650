// QRXBaseViewController: the base of the application's screens. It draws its own navigation bar
// (title, back, close and two right-hand buttons; dark by default, light on request), chooses the
// status-bar style, reports page views, routes push payloads and deep-linked titles from the two
// application-wide notices, lets the user swipe back (the stack's edge swipe, and an optional
// pan that drives POPAnimation), shows a no-network placeholder over an area the screen chooses,
// and answers its orientations from the option bits it was given.
#pragma once

#include "kit/core/NotificationCenter.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"

#include <QColor>
#include <QImage>
#include <QJsonValue>
#include <QRectF>
#include <QString>

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class PanGestureRecognizer;
class PercentDrivenInteractiveTransition;
} // namespace kit::ui

class QRXBaseViewController : public kit::ui::ViewController,
                              public kit::ui::GestureRecognizerDelegate,
                              public kit::ui::NavigationControllerDelegate {
public:
    QRXBaseViewController();
    ~QRXBaseViewController() override;

    // The screen's class name, as analytics and the controller's checks know it.
    virtual QString className() const { return QStringLiteral("QRXBaseViewController"); }

    // ---- bar ----
    kit::ui::ImageView& navBar(); // built on first access
    kit::ui::Label& titleLable();
    kit::ui::Button& leftBtn();
    kit::ui::Button& leftBtnBack();
    kit::ui::Button& rightBtn();
    kit::ui::Button& subRightBtn();
    kit::ui::ImageView& bgImageView();
    // The title's width is the bar's less this (88 by default, for the back and one right
    // button), as built and after every turn; a screen with wider buttons sets its own.
    double titleSideSpace() const { return m_titleSideSpace; }
    void setTitleSideSpace(double space);

    QString qztitle() const { return m_qztitle; }
    void setQztitle(const QString& title);
    bool whiteNav() const { return m_whiteNav; }
    void setWhiteNav(bool white);
    QColor qzTitleColor() const { return m_qzTitleColor; }
    void setQzTitleColor(const QColor& color);
    QColor navBarColor() const { return m_navBarColor; }
    void setNavBarColor(const QColor& color);
    QImage leftBtnImage() const { return m_leftBtnImage; }
    void setLeftBtnImage(const QImage& image);

    // ---- no-network placeholder ----
    QRectF contentFrame() const { return m_contentFrame; }
    void setContentFrame(const QRectF& frame) { m_contentFrame = frame; }
    void showNoneNetViewWithError(const QString& error);
    void showNoneNetView();
    void hiddenNoneNetView();
    void showHasNoNetWorkView(bool show);
    // The placeholder while shown (nullptr otherwise) and its centred block.
    kit::ui::View* hasNONetWorkSubView() const { return m_noNetwork.get(); }
    kit::ui::View* tipSubview() const { return m_tipSubview.get(); }

    // ---- navigation ----
    void popVc();
    void registarget();
    kit::ui::PercentDrivenInteractiveTransition* interactiveTransition() const {
        return m_interactiveTransition.get();
    }
    // The custom swipe's handling of one gesture event, with the horizontal translation.
    void customControllerPopHandle(kit::ui::GestureState state, double translationX);

    // ---- hooks ----
    virtual void leftBtnClick();
    virtual void leftBtnBackClick() {}
    virtual void rightBtnClick(kit::ui::Button&) {}
    virtual void subRightBtnClick(kit::ui::Button&) {}
    virtual void refreshBtnClick();
    virtual void networkSolutionBtnClick();
    // Open the pending deep-linked title or push payload when the screen on top has a
    // navigation stack; otherwise they stay pending for the next screen that appears.
    virtual void initUrlSchemesVodid();
    void remoteDataReceived();

    // Values a routing payload may set on this screen (only the fields the routing table lists
    // for the screen reach here). Returns false when the screen has no such field.
    virtual bool setRoutedValue(const QString& field, const QJsonValue& value);

    // ---- orientation (option bits of OrientationControl) ----
    unsigned omSupportOrientations() const { return m_omBits == 0 ? 1 : m_omBits; }
    // Stores the bits and turns the device to the orientation they choose.
    void setOmSupportOrientations(unsigned bits);

    // ---- kit::ui::ViewController ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    kit::ui::StatusBarStyle preferredStatusBarStyle() const override;
    unsigned supportedInterfaceOrientations() const override;
    void viewWillTransitionToSize(const QSizeF& size) override;

    // ---- gesture delegate (the stack's edge swipe and the custom pan) ----
    bool gestureRecognizerShouldBegin(kit::ui::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldReceiveTouch(kit::ui::GestureRecognizer&,
                                             const kit::ui::Touch&) override {
        return true;
    }

    // ---- navigation delegate (while registarget is in effect) ----
    std::shared_ptr<kit::ui::ViewControllerAnimatedTransitioning>
    animationControllerForOperation(kit::ui::NavigationController&, kit::ui::NavigationOperation,
                                    kit::ui::ViewController&, kit::ui::ViewController&) override;
    std::shared_ptr<kit::ui::PercentDrivenInteractiveTransition>
    interactionControllerForAnimationController(
        kit::ui::NavigationController&, kit::ui::ViewControllerAnimatedTransitioning&) override;

private:
    void buildNavBar();
    void placeTitle(double barWidth);
    void buildNoNetworkView();
    void openPendingRoutes();

    kit::Observations m_observations{this};
    std::shared_ptr<kit::ui::ImageView> m_navBar;
    std::shared_ptr<kit::ui::Label> m_titleLable;
    std::shared_ptr<kit::ui::Button> m_leftBtn;
    std::shared_ptr<kit::ui::Button> m_leftBtnBack;
    std::shared_ptr<kit::ui::Button> m_rightBtn;
    std::shared_ptr<kit::ui::Button> m_subRightBtn;
    std::shared_ptr<kit::ui::ImageView> m_bgImageView;
    double m_titleSideSpace = 88;
    QString m_qztitle;
    QColor m_qzTitleColor;
    QColor m_navBarColor;
    QImage m_leftBtnImage;
    bool m_whiteNav = false;

    QRectF m_contentFrame;
    kit::ui::ViewPtr m_noNetwork;
    kit::ui::ViewPtr m_tipSubview;

    unsigned m_omBits = 0;
    std::shared_ptr<kit::ui::PercentDrivenInteractiveTransition> m_interactiveTransition;
    std::shared_ptr<kit::ui::PanGestureRecognizer> m_pan;
    // What this screen is the delegate of, so it can step down when it goes away.
    std::weak_ptr<kit::ui::GestureRecognizer> m_popGestureDelegated;
    std::weak_ptr<kit::ui::ViewController> m_navDelegated;
};
