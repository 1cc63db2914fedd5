// Handlers of the built-ins that read and change objects: their state bits,
// geometry, place in the tree, rotation records and motion. Each pops its
// arguments (the last one first); a missing object or record is nothing to do.
#pragma once

// Object state.
void HandleHitObject();
void HandleHitCube();
void HandleTriggerTest();
void HandleActivate();
void HandleActivateChild();
void HandleAttributeTest();
void HandleHitTest();
void HandleSetTrigger();
void HandleClearTrigger();
void HandleActivatedObject();
void HandleWait();
void HandleAuto();
void HandleManual();
void HandleAutoTest();
void HandleCouple();
void HandleDecouple();
void HandleCoupledTest();
void HandleKill();
void HandleUnkill();
void HandleDeadTest();
void HandleVisible();
void HandleInvisible();
void HandleVisibleTest();
void HandleToggleVisible();
void HandleStop();
void HandleRestart();
void HandleStoppedTest();
void HandleStopColours();
void HandleRestartColours();
void HandleColoursStoppedTest();
void HandleStopAnimation();
void HandleRestartAnimation();
void HandleAnimationStoppedTest();
void HandleTangible();
void HandleIntangible();
void HandleTangibleTest();
void HandleSetLayer();
void HandleLayer();

// Geometry and the object tree.
void HandleAngle();
void HandleDirection();
void HandleAngle3d();
void HandleDistanceSquared();
void HandleManhattanDistance();
void HandleViewDistance();
void HandleWorldPoint();
void HandleWorldAngles();
void HandleWorldPointAndAngles();
void HandleAbsolutePosition();
void HandleAbsoluteRotation();
void HandleAbsolutePositionRotation();
void HandleOffset();
void HandleXPosition();
void HandleYPosition();
void HandleZPosition();
void HandleXSize();
void HandleYSize();
void HandleZSize();
void HandleObjectFlags();
void HandleDisplayFlags();
void HandleAfterPosition();
void HandleType();
void HandleChild();
void HandleSibling();
void HandleParent();
void HandleGrandparent();
void HandleGrandchild();
void HandleGrandsibling();
void HandleRelink();
void HandleMovable();
void HandleAdopt();

// Object operations: copies, new objects and deletion.
void HandleDuplicate();
void HandleCreate();
void HandleDelete();

// Rotation, centre, angular velocity and tree queries.
void HandleXRotation();
void HandleYRotation();
void HandleZRotation();
void HandleInitialXRotation();
void HandleInitialYRotation();
void HandleInitialZRotation();
void HandleXCentre();
void HandleYCentre();
void HandleZCentre();
void HandleXAngularVelocity();
void HandleYAngularVelocity();
void HandleZAngularVelocity();
void HandleInitialXAngularVelocity();
void HandleInitialYAngularVelocity();
void HandleInitialZAngularVelocity();
void HandleVisibilityDistance();
void HandleSecondDistance();
void HandleReplacement();
void HandleCoupledObject();
void HandleObjectCount();
void HandleChildCount();
void HandleSiblingCount();
void HandlePreviousSibling();
void HandleFirstSibling();
void HandleClosest();

// Motion.
void HandleGroundVelocity();
void HandleBeforeObjectOn();
void HandleObjectOn();
void HandleObjectAbove();
void HandleJumpBy();
void HandleJumpTo();
void HandleMoveBy();
void HandleMoveTo();
