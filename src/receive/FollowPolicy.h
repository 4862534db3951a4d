#pragma once

// Following new data (the receive area's checkable menu entry). While it is
// on, arriving data keeps the end in view as long as the user's last scroll
// left the end in view, or the last caret move left the caret at the end and
// in view; after a move away it waits for a move that brings the end back.
// The view moves to the end when it is next looked at (a paint, a query, a
// user's move), not at every burst.

class FollowPolicy {
public:
    bool isOn() const { return m_on; }
    // Turning it on takes the end as kept: the end is to be shown now.
    void setOn(bool on) {
        m_on = on;
        if (on)
            m_endKept = true;
    }
    // Whether arriving data is to bring the end into view.
    bool follows() const { return m_on && m_endKept; }

    void dataArrived() {
        if (follows())
            m_revealDue = true;
    }
    bool revealDue() const { return m_revealDue; }
    // Takes the due move: true when the end is to be brought into view now.
    bool takeReveal() {
        const bool due = m_revealDue;
        m_revealDue = false;
        return due && follows();
    }

    // After a scroll (caretMoved false) or a caret move of the user's.
    void userMoved(bool endInView, bool caretMoved, bool caretAtEnd) {
        m_endKept = endInView && (!caretMoved || caretAtEnd);
    }
    // The area was emptied.
    void reset() {
        m_endKept = true;
        m_revealDue = false;
    }

private:
    bool m_on = false;
    bool m_endKept = true; // the user left the end in view
    bool m_revealDue = false;
};
