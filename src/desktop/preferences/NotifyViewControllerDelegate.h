#pragma once

class NotifyViewController;

// Told by a row editor that has removed its rule from the store; takes the
// row out of the list.
class NotifyViewControllerDelegate
{
public:
    virtual void notifyViewControllerShouldRemove(NotifyViewController *controller) = 0;

protected:
    ~NotifyViewControllerDelegate() = default;
};
