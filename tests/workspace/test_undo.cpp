// Undo and redo: the photo history, the action manager and their shared order.
#include "framework/ScriptedPrompts.h"
#include "tests/workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace wstest;

namespace {

// A view with a hair layer whose picture is a number: enough to see the order
// of hair steps among the photo steps.
class CountingHairView : public CHairRetrieveView {
public:
  CxImage* GetHairEditImage() override { return &m_hair; }
  // Saves the state as it is now, so a caller pushes first and changes m_state after. Cutting the
  // history at m_index drops the states that could still be redone. The action handed to the
  // document's manager is what gives this step its place among the photo steps.
  bool PushHairEditHistory() override {
    m_history.resize(static_cast<size_t>(m_index));
    m_history.push_back(m_state);
    ++m_index;
    GetDocument()->GetActionManager().SetLastAction(new CHairLayerAction(this, 0));
    return true;
  }
  // Swaps instead of copying, so the slot then holds the state a redo needs. Push at state 0, then
  // set 1: the history is {0} and the index 1. An undo leaves state 0, history {1}, index 0, and a
  // redo swaps them back. With nothing to undo it does nothing.
  void UndoHairEdit() override {
    if (m_index == 0) return;
    --m_index;
    std::swap(m_state, m_history[static_cast<size_t>(m_index)]);
  }
  void RedoHairEdit() override {
    if (m_index >= static_cast<int>(m_history.size())) return;
    std::swap(m_state, m_history[static_cast<size_t>(m_index)]);
    ++m_index;
  }
  int m_state = 0;
  CxImage m_hair;  // empty: no hair layer picture

private:
  std::vector<int> m_history;
  // How many hair steps can be undone. Slots below it hold older states, slots from it upward hold
  // undone states that wait for a redo.
  int m_index = 0;
};

class UndoTest : public ::testing::Test {
protected:
  void SetUp() override { pel::setPrompts(&prompts); }
  // The prompts object is a member of the fixture, so the global pointer to it is cleared before
  // the fixture is destroyed.
  void TearDown() override { pel::setPrompts(nullptr); }

  // The photo after change i: pixel (0,0) has red = i.
  static void Change(CProcessDoc* doc, int i) {
    // The snapshot has to come before the pixel changes: it holds the marker of the change before,
    // i - 1 when the changes are numbered in order. A failed assertion here leaves only this
    // function, and the calling test runs on.
    ASSERT_TRUE(doc->SubmitUndo());
    doc->GetImage()->SetPixelColor(0, 0, RGBQUAD{0, 0, BYTE(i), 0});
  }
  static int Marker(CProcessDoc* doc) { return doc->GetImage()->GetPixelColor(0, 0, false).rgbRed; }
  static bool Enabled(CProcessDoc* doc, UINT id) {
    // Asks through the command route, as a menu does before it shows an item; the command itself
    // is not run.
    CCmdUI ui(id);
    doc->OnCmdMsg(id, CmdCode::Update, &ui);
    return ui.IsEnabled();
  }

  pel::ScriptedPrompts prompts;
  DesignTemplate design;
};

TEST_F(UndoTest, TwentyOneChangesThenTwentyUndosGiveThePictureAfterTheFirst) {
  CProcessDoc* doc = design.NewWith(Gradient(4, 4));
  // A known marker for the state before the first change, which is the one that falls out of the
  // history.
  doc->GetImage()->SetPixelColor(0, 0, RGBQUAD{0, 0, 0, 0});
  // The snapshots hold the markers 0 to 20, one more than the history keeps, so the one with 0 is
  // dropped. The twenty undos below then give 20, 19 and so on down to 1.
  for (int i = 1; i <= 21; ++i) Change(doc, i);
  EXPECT_EQ(doc->GetUndoLevel(), 20);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(Enabled(doc, ID_EDIT_UNDO)) << i;
    doc->OnCmdMsg(ID_EDIT_UNDO, CmdCode::Execute, nullptr);
    EXPECT_EQ(Marker(doc), 20 - i);
  }
  EXPECT_EQ(Marker(doc), 1);
  EXPECT_FALSE(Enabled(doc, ID_EDIT_UNDO));
  EXPECT_EQ(doc->GetUndoMenuText().toStdString(), "Undo (0)\tCtrl+Z");
  // And all the way back up.
  for (int i = 0; i < 20; ++i) doc->OnCmdMsg(ID_EDIT_REDO, CmdCode::Execute, nullptr);
  EXPECT_EQ(Marker(doc), 21);
  EXPECT_FALSE(Enabled(doc, ID_EDIT_REDO));
}

TEST_F(UndoTest, ANewChangeAfterUndosDiscardsTheRedoStates) {
  CProcessDoc* doc = design.NewWith(Gradient(4, 4));
  for (int i = 1; i <= 4; ++i) Change(doc, i);
  doc->OnEditUndo();
  doc->OnEditUndo();
  EXPECT_EQ(Marker(doc), 2);
  EXPECT_TRUE(doc->GetActionManager().CanRedo(2));
  // Two changes are still undoable here, so this one makes the level 3. Its snapshot holds marker
  // 2, which is why the last undo gives 2 and not 3 or 4.
  Change(doc, 9);
  EXPECT_FALSE(doc->GetActionManager().CanRedo(1));
  EXPECT_EQ(doc->GetUndoLevel(), 3);
  doc->OnEditRedo();  // nothing to redo
  EXPECT_EQ(Marker(doc), 9);
  doc->OnEditUndo();
  EXPECT_EQ(Marker(doc), 2);
}

TEST_F(UndoTest, NoSnapshotNoAction) {
  CProcessDoc* doc = design.New();
  EXPECT_FALSE(doc->SubmitUndo());  // no photo
  EXPECT_FALSE(doc->GetActionManager().CanUndo(1));
  EXPECT_FALSE(Enabled(doc, ID_EDIT_UNDO));
}

TEST_F(UndoTest, PhotoAndHairStepsUndoInReverseOrderOfTheirMaking) {
  CMultiDocTemplate tmpl(246, [] { return new CProcessDoc; }, [] { return new CProcessChildFrame; },
                         [] { return new CountingHairView; });
  auto* doc = dynamic_cast<CProcessDoc*>(tmpl.OpenDocumentFile(QString(), false));
  ASSERT_NE(doc, nullptr);
  doc->SetImage(std::make_unique<CxImage>(Gradient(4, 4)));
  auto* view = dynamic_cast<CountingHairView*>(doc->GetFirstView());
  ASSERT_NE(view, nullptr);

  Change(doc, 1);                                                   // photo 1
  // The push comes before the new value, since it stores the state to go back to: 0 for this step,
  // 1 for hair 2.
  view->PushHairEditHistory(); view->m_state = 1;                   // hair 1
  Change(doc, 2);                                                   // photo 2
  view->PushHairEditHistory(); view->m_state = 2;                   // hair 2

  // The undos take back hair 2, photo 2, hair 1 and photo 1, in that order. The final photo marker
  // 0 is Gradient's own red at (0,0), as nothing sets it in this test.
  const std::pair<int, int> expected[] = {{2, 1}, {1, 1}, {1, 0}, {0, 0}};  // (photo, hair) after each undo
  for (auto [photo, hair] : expected) {
    doc->OnEditUndo();
    EXPECT_EQ(Marker(doc), photo);
    EXPECT_EQ(view->m_state, hair);
  }
  // Redo goes the other way: first photo 1, then hair 1.
  doc->OnEditRedo();
  doc->OnEditRedo();
  EXPECT_EQ(Marker(doc), 1);
  EXPECT_EQ(view->m_state, 1);
}

// Flip with a hair layer flips the layer at once with a hair-layer step; the
// photo and the worker are not involved.
TEST_F(UndoTest, FlipWithAHairLayerActsOnTheLayerAtOnce) {
  CMultiDocTemplate tmpl(246, [] { return new CProcessDoc; }, [] { return new CProcessChildFrame; },
                         [] { return new CountingHairView; });
  auto* doc = dynamic_cast<CProcessDoc*>(tmpl.OpenDocumentFile(QString(), false));
  ASSERT_NE(doc, nullptr);
  const CxImage photo = Gradient(4, 3);
  doc->SetImage(std::make_unique<CxImage>(photo));
  auto* view = dynamic_cast<CountingHairView*>(doc->GetFirstView());
  view->m_hair = Gradient(3, 2, 40);
  // Rows count from the bottom, so in a layer two rows high row 1 is the top one, and the flip
  // brings it to row 0.
  const RGBQUAD top = view->m_hair.GetPixelColor(0, 1, false);
  doc->OnCmdMsg(ID_IMAGE_FLIP, CmdCode::Execute, nullptr);
  EXPECT_FALSE(doc->IsBusy());
  EXPECT_EQ(view->m_hair.GetPixelColor(0, 0, false).rgbBlue, top.rgbBlue);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
  // The undo level counts photo snapshots only, while the action stack counts photo and hair steps
  // together. So a hair step leaves the first at 0 and makes the second 1.
  EXPECT_EQ(doc->GetUndoLevel(), 0);
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), 1);
}

// A stroke on the photo takes a photo snapshot; a stroke on the hair layer a hair-layer one.
TEST_F(UndoTest, ToolStrokeSnapshotsItsTarget) {
  struct Dot : CImagePointEdit {
    void SetLastPoint(long, long) override {}
    void Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS&, int*) override {
      // Tool points count rows from the top and CxImage from the bottom. With height 3, the point
      // (1, 0) paints pixel (1, 2), the one the test reads.
      target.SetPixelColor(x, long(target.GetHeight()) - 1 - y, RGBQUAD{0, 0, 255, 0});
    }
  };
  CMultiDocTemplate tmpl(246, [] { return new CProcessDoc; }, [] { return new CProcessChildFrame; },
                         [] { return new CountingHairView; });
  auto* doc = dynamic_cast<CProcessDoc*>(tmpl.OpenDocumentFile(QString(), false));
  doc->SetImage(std::make_unique<CxImage>(Gradient(4, 3)));
  auto* view = dynamic_cast<CountingHairView*>(doc->GetFirstView());
  view->m_hair = Gradient(4, 3);
  doc->SetTool(TOOL_PENCIL, std::make_unique<Dot>());
  POINT pt{1, 0};
  EXPECT_FALSE(doc->ToolMouseDown(&pt, doc->GetImage()));  // mode 0 has no tool
  doc->SetToolMode(TOOL_PENCIL);
  EXPECT_FALSE(doc->ToolMouseMove(&pt, doc->GetImage()));  // no stroke yet
  EXPECT_TRUE(doc->ToolMouseDown(&pt, doc->GetImage()));
  EXPECT_EQ(doc->GetImage()->GetPixelColor(1, 2, false).rgbRed, 255);
  EXPECT_EQ(doc->GetUndoLevel(), 1);
  // The picture passed in decides which kind of step is taken: the photo level stays at 1 and the
  // shared stack grows to 2.
  EXPECT_TRUE(doc->ToolMouseDown(&pt, &view->m_hair));
  EXPECT_EQ(doc->GetUndoLevel(), 1);
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), 2);
  doc->OnEditUndo();  // the hair step
  doc->OnEditUndo();  // the photo step
  EXPECT_NE(doc->GetImage()->GetPixelColor(1, 2, false).rgbRed, 255);
}

TEST_F(UndoTest, ModifiedFollowsTheUndoPosition) {
  CProcessDoc* doc = design.NewWith(Gradient(4, 4));
  EXPECT_FALSE(doc->IsModified());
  Change(doc, 1);
  EXPECT_TRUE(doc->IsModified());
  doc->OnEditUndo();
  // The flag depends on the position in the history: back at the unchanged state the document
  // counts as unmodified again.
  EXPECT_FALSE(doc->IsModified());
  doc->OnEditRedo();
  EXPECT_TRUE(doc->IsModified());
}

// A document whose snapshots fail (no memory) while `failing` is set.
class FailingSnapshotDoc : public CProcessDoc {
public:
  // Static because the template's factory makes the document and the tests hold it only as a
  // CProcessDoc. All documents of this class share it, so the fixture resets it before and after
  // each test.
  static inline bool failing = false;

protected:
  std::unique_ptr<CxImage> CopyForSnapshot(const CxImage& photo) override {
    return failing ? nullptr : CProcessDoc::CopyForSnapshot(photo);
  }
};

class SnapshotFailureTest : public UndoTest {
protected:
  void SetUp() override {
    UndoTest::SetUp();
    FailingSnapshotDoc::failing = false;
    doc = dynamic_cast<CProcessDoc*>(tmpl.OpenDocumentFile(QString(), false));
    ASSERT_NE(doc, nullptr);
    doc->SetImage(std::make_unique<CxImage>(Gradient(4, 4)));
    doc->GetImage()->SetPixelColor(0, 0, RGBQUAD{0, 0, 0, 0});
  }
  void TearDown() override {
    FailingSnapshotDoc::failing = false;
    // The documents are closed while the scripted prompts are still installed; the base TearDown
    // removes them.
    tmpl.CloseAllDocuments(false);
    UndoTest::TearDown();
  }
  // A photo of another size (its snapshot cannot reuse a leaving buffer), marker kept.
  void Regrow() {
    const int marker = Marker(doc);
    CxImage bigger = Gradient(6, 5);
    bigger.SetPixelColor(0, 0, RGBQUAD{0, 0, BYTE(marker), 0});
    *doc->GetImage() = bigger;
  }
  CMultiDocTemplate tmpl{246, [] { return new FailingSnapshotDoc; }, [] { return new CProcessChildFrame; },
                         [] { return new CHairRetrieveView; }};
  CProcessDoc* doc = nullptr;
};

// At capacity: the oldest step stays, and every undo still reaches its state.
TEST_F(SnapshotFailureTest, AtCapacityAFailedSnapshotKeepsEveryStep) {
  // Fills the history exactly, with the markers 0 to 19. One more successful snapshot would drop
  // the state with marker 0.
  for (int i = 1; i <= 20; ++i) Change(doc, i);
  Regrow();
  FailingSnapshotDoc::failing = true;
  EXPECT_FALSE(doc->SubmitUndo());
  EXPECT_EQ(doc->GetUndoLevel(), 20);
  EXPECT_EQ(doc->GetActionManager().GetStackSize(CActionManager::UndoStack), 20);
  // Going down to 0 proves that the oldest state was not dropped for a snapshot that then failed.
  // Copying still fails during these undos, and they have to work all the same.
  for (int i = 19; i >= 0; --i) {
    doc->OnEditUndo();
    EXPECT_EQ(Marker(doc), i);
  }
}

// With redo steps: they stay redoable.
TEST_F(SnapshotFailureTest, AFailedSnapshotKeepsTheRedoSteps) {
  for (int i = 1; i <= 4; ++i) Change(doc, i);
  doc->OnEditUndo();
  doc->OnEditUndo();
  Regrow();
  FailingSnapshotDoc::failing = true;
  // The redo steps may be discarded only once the new snapshot exists. Markers 3 and 4 are still
  // ahead here, and the two redos below must reach them.
  EXPECT_FALSE(doc->SubmitUndo());
  EXPECT_TRUE(doc->GetActionManager().CanRedo(2));
  FailingSnapshotDoc::failing = false;
  doc->OnEditRedo();
  EXPECT_EQ(Marker(doc), 3);
  doc->OnEditRedo();
  EXPECT_EQ(Marker(doc), 4);
}

// Light and colour change nothing they could not take back.
TEST_F(SnapshotFailureTest, LightAndColourChangeNothingWithoutASnapshot) {
  auto* view = dynamic_cast<CHairRetrieveView*>(doc->GetFirstView());
  ASSERT_NE(view, nullptr);
  const CxImage before(*doc->GetImage());
  FailingSnapshotDoc::failing = true;
  view->AdjustLightAndColor(60, 0, 10, 0, 0);
  EXPECT_TRUE(SamePixels(*doc->GetImage(), before));
  EXPECT_FALSE(doc->GetActionManager().CanUndo(1));
  FailingSnapshotDoc::failing = false;
  // The same values as in the failed call, so the snapshot alone decides whether the photo
  // changes.
  view->AdjustLightAndColor(60, 0, 10, 0, 0);
  EXPECT_FALSE(SamePixels(*doc->GetImage(), before));
  doc->OnEditUndo();
  EXPECT_TRUE(SamePixels(*doc->GetImage(), before));
}

TEST(ActionManager, CapacityDropsTheOldestAndTheCleanStateWithIt) {
  CActionManager m(3);
  int undone = 0;
  struct Counting : CAction {
    int* n;
    explicit Counting(int* c) : CAction(nullptr, 0), n(c) {}
    void Undo() override { ++*n; CAction::Undo(); }
  };
  m.TargetCleaned();
  EXPECT_FALSE(m.IsModified());
  // Four actions in a manager for three: the first is dropped, and the clean position before it
  // can no longer be reached. Undoing the three that remain stops one action after it, so the
  // manager still reports a modification.
  for (int i = 0; i < 4; ++i) m.SetLastAction(new Counting(&undone));
  EXPECT_EQ(m.GetStackSize(CActionManager::UndoStack), 3);
  EXPECT_TRUE(m.IsModified());
  m.Undo(3);
  EXPECT_EQ(undone, 3);
  EXPECT_FALSE(m.CanUndo(1));
  EXPECT_TRUE(m.IsModified());  // the clean state was trimmed away
  // The three undone actions are waiting for a redo at this point; a new action discards them.
  m.SetLastAction(new Counting(&undone));
  EXPECT_EQ(m.GetStackSize(CActionManager::RedoStack), 0);
}

}  // namespace
