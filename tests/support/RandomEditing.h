// Random editing sessions that make the curve sets a user can make in the
// Curves dialog, through the editing unit alone: presses, strokes and drags
// (also far outside the graph), channel and kind switches, the precise
// steps of the keys and number boxes, resets, undos back to an earlier
// set, and loads of a curve file. A seed names a session.
#pragma once

#include "tests/support/RandomSession.h"
#include "tool/GraphEditing.h"

#include <cstring>
#include <functional>
#include <vector>

namespace velk_testing {

class TRandomEditing {
public:
    TRandomEditing(velk::TVelkCurvesTool32& Edited, unsigned Seed) : Tool(Edited), Random(Seed)
    {
        History.push_back(Tool.Curves);
    }

    // "Load Curves...": the set a load gives the dialog; unset, sessions load nothing.
    std::function<velk::TCurveSet(const velk::TCurveSet& Now)> Load;

    // One step of the session; the step may leave a button held.
    void Step()
    {
        using namespace velk;
        const int C = Tool.Channel;
        const int Action = int(Random() % 100);
        if (Action < 35 && Held) {
            GraphPointerMove(Tool, true, Random.Anywhere(), Random.Anywhere(), 256, 256);
        } else if (Action < 50 && !Held) {
            GraphPointerDown(Tool, Random.Inside(), Random.Inside(), 256, 256);
            Held = true;
        } else if (Action < 60 && Held) {
            GraphPointerUp(Tool);
            Held = false;
            Completed();
        } else if (Action < 75 && !Held) {
            Precise(C);
            Completed();
        } else if (Action < 83) {
            EndDrag();
            Tool.SetChannel(int(Random() % 4));
        } else if (Action < 90 && !Held) {
            Tool.SetCurveKind(Random.Chance(50) ? ckSmooth : ckFree);
            Completed();
        } else if (Action < 93) {
            EndDrag();
            Random.Chance(30) ? Tool.ResetAllChannels() : Tool.ResetCurrentChannel();
            Completed();
        } else if (Action < 97 && !Held && History.size() > 1) {
            // Undo or redo to any set the session had.
            Take(History[Random() % History.size()]);
        } else if (Action < 100 && !Held && Load) {
            Take(Load(Tool.Curves));
            Completed();
        }
    }

    // Ends a held drag, as the dialog does before a switch or a reset.
    void EndDrag()
    {
        if (Held)
            velk::GraphPointerUp(Tool);
        Held = false;
        Completed();
    }

private:
    void Completed()
    {
        if (!Held && std::memcmp(&History.back(), &Tool.Curves, sizeof(velk::TCurveSet)) != 0)
            History.push_back(Tool.Curves);
    }

    // A whole set taking the dialog's place, as an undo or a load does:
    // the tool's kind follows the shown channel's.
    void Take(const velk::TCurveSet& Curves)
    {
        Tool.DragIndex = -1;
        Tool.Curves = Curves;
        Tool.CurveKind = Curves.Kind[Tool.Channel];
    }

    // The keys and the number boxes on the selected point or free entry.
    void Precise(int C)
    {
        using namespace velk;
        TCurveSet& Curves = Tool.Curves;
        if (Curves.Kind[C] == ckFree) {
            const int X = Random.Inside();
            if (Random.Chance(50))
                SetFreeEntry(Curves, C, X, Random.Inside());
            else
                NudgeFreeEntry(Curves, C, X, Random.Chance(50) ? 16 : -1);
            return;
        }
        std::vector<int> Used;
        for (int I = 0; I < CurvePointSlots; ++I)
            if (Curves.Points[C][I].X != EmptySlot)
                Used.push_back(I);
        if (Used.empty())
            return;
        const int Selected = Used[Random() % Used.size()];
        const int Choice = int(Random() % 10);
        if (Choice < 5) {
            const int Stride = Random.Chance(30) ? 16 : 1;
            const bool Across = Random.Chance(50);
            const int D = Random.Chance(50) ? Stride : -Stride;
            NudgePoint(Curves, C, Selected, Across ? D : 0, Across ? 0 : D);
        } else if (Choice < 8) {
            PlacePoint(Curves, C, Selected, Random.Inside(), Random.Inside());
        } else if (Choice < 9) {
            RemovePoint(Curves, C, Selected);
        } else {
            InsertPointAfter(Curves, C, Selected);
        }
    }

    velk::TVelkCurvesTool32& Tool;
    TSessionRandom Random;
    bool Held = false;
    std::vector<velk::TCurveSet> History;
};

} // namespace velk_testing
