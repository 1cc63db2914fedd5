// The service record: the viewer's table of services, variables and hooks that
// every loaded library receives from the library loader.
//
// The slot order is the binary interface the viewer and every library are
// built against: a slot is never moved, and new services go into reserved
// slots. Slots are pointer-sized and addressed by number; on this platform a
// slot number never turns into a byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// Fixes the layout of the table of services, variables and hooks shared by the viewer and its
// libraries, and has the compiler check that layout. One list of number, name and kind is expanded
// several times: into named slot constants, into an array of bare numbers for the checks, and into
// the lookups of a slot's kind and name. The record is a plain array of pointers without type
// information, so a user picks a slot by its constant and casts the pointer to what the kind and
// the slot's contract say. Any edit to the list reaches all the expansions at once, and a gap, a
// duplicate or a shifted entry stops the build.
constexpr int SERVICE_RECORD_SLOTS = 508;

// What a slot holds:
//   SERVICE  a function of the viewer (a library calls it through the slot)
//   DIRECT   the viewer operation itself
//   HOOK     one of the ApplicationHooks: the viewer calls it through the slot
//   DATA     the address of a viewer variable or table
//   RUNTIME  filled at run time (the loading index, the file-reader services)
//   ZERO     a function that does nothing and returns 0
//   EMPTY    a function that does nothing (retired and reserved slots)
//   NULL     null; calling it is outside the interface
enum ServiceSlotKind : std::uint8_t {
  // The third column of the slot list is the tail of one of these names, so a new kind needs an
  // enumerator spelled with the same SERVICE_KIND_ prefix. Values count up from 0 in this order,
  // which means a zero-filled kind reads as a service and not as null.
  SERVICE_KIND_SERVICE,
  // Used for slots 389 to 406, the calls that add, replace or remove single entries, and for 410
  // and 411, which register and find applications.
  SERVICE_KIND_DIRECT,
  // Slots 78 to 100 carry this kind and no others do. The APPLICATION_HOOK_ constants at the end
  // of the file bound the same run, so the two have to be kept in step.
  SERVICE_KIND_HOOK,
  // The slot holds an address, not a value: a reader casts it to a pointer to the variable's type
  // and goes through it to see the current contents.
  SERVICE_KIND_DATA,
  // Slots 409 and 414 to 418. What they hold depends on when they are read, so a library should
  // fetch the pointer at the moment of use and not keep a copy from an earlier time.
  SERVICE_KIND_RUNTIME,
  // Slots 55 and 407. Kept apart from the empty kind because a caller may use the result here, and
  // it is 0.
  SERVICE_KIND_ZERO,
  // A call through such a slot is harmless but gives no result to rely on. The reserved runs 426
  // to 456 and 475 to 494 are of this kind, and so are a few single slots such as 56, 57 and 354.
  SERVICE_KIND_EMPTY,
  // Also the answer for a slot number outside the record, so this value alone does not prove that
  // the slot exists. Examples inside the record are 194, 197 and the run 457 to 474.
  SERVICE_KIND_NULL,
};

// X(slot number, slot name, kind) for every slot, in slot order.
#define ORVANE_SERVICE_SLOTS(X) \
  X(0, SvcSetUpWorld, SERVICE) \
  X(1, SvcResetScriptVariables, SERVICE) \
  X(2, SvcBuildMotionPaths, SERVICE) \
  X(3, SvcRenderView, SERVICE) \
  X(4, SvcMultiplyMatrices, SERVICE) \
  X(5, SvcRotationMatrix, SERVICE) \
  X(6, SvcRotationMatrixB, SERVICE) \
  X(7, SvcRotateVector, SERVICE) \
  X(8, SvcTransformPoint, SERVICE) \
  X(9, SvcSortDisplayList, SERVICE) \
  X(10, SvcDrawDisplayList, SERVICE) \
  X(11, SvcClearAllDisplays, SERVICE) \
  X(12, SvcClearViewport, SERVICE) \
  X(13, SvcPresentFrame, SERVICE) \
  X(14, SvcFillPolygon, SERVICE) \
  X(15, SvcFillRectangle, SERVICE) \
  X(16, SvcUpdateGauges, SERVICE) \
  X(17, SvcDrawText, SERVICE) \
  X(18, SvcUpdateObjectMotion, SERVICE) \
  X(19, SvcStepViewpointPath, SERVICE) \
  X(20, SvcRunObjectScripts, SERVICE) \
  X(21, SvcRunScript, SERVICE) \
  X(22, SvcPushScriptValue, SERVICE) \
  X(23, SvcPushScriptFloat, SERVICE) \
  X(24, SvcPushScriptReference, SERVICE) \
  X(25, SvcPopScriptValue, SERVICE) \
  X(26, SvcPopScriptFloat, SERVICE) \
  X(27, SvcReadWholeFile, SERVICE) \
  X(28, SvcWriteWholeFile, SERVICE) \
  X(29, SvcGetFileSize, SERVICE) \
  X(30, SvcListFiles, SERVICE) \
  X(31, SvcSelectFile, SERVICE) \
  X(32, SvcSplitPath, SERVICE) \
  X(33, SvcLoadPart, SERVICE) \
  X(34, SvcSavePart, SERVICE) \
  X(35, SvcSaveWorldParts, SERVICE) \
  X(36, SvcGetPartSize, SERVICE) \
  X(37, SvcResolvePartPath, SERVICE) \
  X(38, SvcFormatDecimal, SERVICE) \
  X(39, SvcFormatHex, SERVICE) \
  X(40, SvcFormatBinary, SERVICE) \
  X(41, SvcParseInteger, SERVICE) \
  X(42, SvcParseDecimal, SERVICE) \
  X(43, SvcParseHex, SERVICE) \
  X(44, SvcParseBinary, SERVICE) \
  X(45, SvcRandom, SERVICE) \
  X(46, SvcArcSine, SERVICE) \
  X(47, SvcArcCosine, SERVICE) \
  X(48, SvcArcTangent2, SERVICE) \
  X(49, SvcPickObjectAt, SERVICE) \
  X(50, SvcGetObjectWorldPosition, SERVICE) \
  X(51, SvcVectorAngles, SERVICE) \
  X(52, SvcGetShapePoint, SERVICE) \
  X(53, SvcGoToViewpoint, SERVICE) \
  X(54, SvcRunPickList, SERVICE) \
  X(55, SvcNoOpReturnZero, ZERO) \
  X(56, SvcRetired56, EMPTY) \
  X(57, SvcRetired57, EMPTY) \
  X(58, SvcLocateDialogue, SERVICE) \
  X(59, SvcSetFunctionBarLabels, SERVICE) \
  X(60, SvcRunNamedDialogue, SERVICE) \
  X(61, SvcPopupNamedDialogue, SERVICE) \
  X(62, SvcRunNamedDialogueAlt, SERVICE) \
  X(63, SvcDialogueNoOpA, SERVICE) \
  X(64, SvcDialogueNoOpB, SERVICE) \
  X(65, SvcCompileScript, SERVICE) \
  X(66, SvcRegenerateScriptSource, SERVICE) \
  X(67, SvcReplaceBytes, SERVICE) \
  X(68, SvcPollInput, SERVICE) \
  X(69, SvcPostWorldEvent, SERVICE) \
  X(70, SvcDrainWorldEvents, SERVICE) \
  X(71, SvcDispatchCommand, SERVICE) \
  X(72, SvcEnterPointerHook, SERVICE) \
  X(73, SvcLeavePointerHook, SERVICE) \
  X(74, SvcExitViewer, SERVICE) \
  X(75, SvcGetObjectSlotPointer, SERVICE) \
  X(76, SvcAddScriptKeyword, SERVICE) \
  X(77, SvcRemoveScriptKeyword, SERVICE) \
  X(78, HookWorldEvent, HOOK) \
  X(79, HookDrawGauge, HOOK) \
  X(80, HookUnused80, HOOK) \
  X(81, HookUnused81, HOOK) \
  X(82, HookUnused82, HOOK) \
  X(83, HookBeforeWorldSetup, HOOK) \
  X(84, HookAfterWorldSetup, HOOK) \
  X(85, HookStartup, HOOK) \
  X(86, HookBeforeInputPoll, HOOK) \
  X(87, HookAfterInputPoll, HOOK) \
  X(88, HookBeforeDrainEvents, HOOK) \
  X(89, HookAfterDrainEvents, HOOK) \
  X(90, HookBeforeMotion, HOOK) \
  X(91, HookBeforeObjectScripts, HOOK) \
  X(92, HookAfterObjectScripts, HOOK) \
  X(93, HookBeforeRender, HOOK) \
  X(94, HookAfterRender, HOOK) \
  X(95, HookBeforeGauges, HOOK) \
  X(96, HookBeforePresent, HOOK) \
  X(97, HookBeforeFlushDrawLists, HOOK) \
  X(98, HookAfterFlushDrawLists, HOOK) \
  X(99, HookFrameEnd, HOOK) \
  X(100, HookViewClosing, HOOK) \
  X(101, CameraRecord, DATA) \
  X(102, StationViewpoints, DATA) \
  X(103, CurrentStation, DATA) \
  X(104, LocalStation, DATA) \
  X(105, MouseRecordPointer, DATA) \
  X(106, SystemSpritePlacements, DATA) \
  X(107, WorldSpritePlacements, DATA) \
  X(108, SystemSpriteCount, DATA) \
  X(109, WorldSpriteCount, DATA) \
  X(110, TickCounterPointer, DATA) \
  X(111, ExitMessagePointer, DATA) \
  X(112, CurrentOpcodeAddress, DATA) \
  X(113, MessageBank, DATA) \
  X(114, WorldBank, DATA) \
  X(115, ShapeBank, DATA) \
  X(116, ConfigBank, DATA) \
  X(117, PaletteBank, DATA) \
  X(118, BinaryBlockBuffers, DATA) \
  X(119, SystemResourceBank, DATA) \
  X(120, ResourceBank, DATA) \
  X(121, SystemSpriteBank, DATA) \
  X(122, SpriteBank, DATA) \
  X(123, SvcData123, DATA) \
  X(124, SvcData124, DATA) \
  X(125, SvcData125, DATA) \
  X(126, FontBank, DATA) \
  X(127, PreferencesBank, DATA) \
  X(128, SvcData128, DATA) \
  X(129, MotionPathTable, DATA) \
  X(130, MessageBankCapacity, DATA) \
  X(131, WorldBankCapacity, DATA) \
  X(132, ShapeBankCapacity, DATA) \
  X(133, ConfigBankCapacity, DATA) \
  X(134, PaletteBankCapacity, DATA) \
  X(135, BinaryBlockSizes, DATA) \
  X(136, SvcData136, DATA) \
  X(137, ResourceBankCapacity, DATA) \
  X(138, SvcData138, DATA) \
  X(139, SpriteBankCapacity, DATA) \
  X(140, FontBankCapacity, DATA) \
  X(141, PreferencesBankCapacity, DATA) \
  X(142, SvcData142, DATA) \
  X(143, MotionPathTableCapacity, DATA) \
  X(144, WorldNameList, DATA) \
  X(145, ShapeNameList, DATA) \
  X(146, DialogueVariableBlock, DATA) \
  X(147, PartModifiedFlags, DATA) \
  X(148, SvcData148, DATA) \
  X(149, SvcData149, DATA) \
  X(150, ConfigBankUsed, DATA) \
  X(151, WorldBankUsed, DATA) \
  X(152, ShapeBankUsed, DATA) \
  X(153, PaletteBankUsed, DATA) \
  X(154, SvcData154, DATA) \
  X(155, MessageBankUsed, DATA) \
  X(156, SystemResourceBankUsed, DATA) \
  X(157, ResourceBankUsed, DATA) \
  X(158, SvcData158, DATA) \
  X(159, SpriteBankUsed, DATA) \
  X(160, FontBankUsed, DATA) \
  X(161, PreferencesBankUsed, DATA) \
  X(162, SvcData162, DATA) \
  X(163, OpenDialogueName, DATA) \
  X(164, SvcData164, DATA) \
  X(165, SvcData165, DATA) \
  X(166, SvcData166, DATA) \
  X(167, FrameTimerFlags, DATA) \
  X(168, GlobalFlags, DATA) \
  X(169, GlobalCounters, DATA) \
  X(170, WatchedVariables, DATA) \
  X(171, WatchedVariableExtras, DATA) \
  X(172, UserCommandTable, DATA) \
  X(173, DriverClassCounts, DATA) \
  X(174, DriverClassTable, DATA) \
  X(175, SineTable, DATA) \
  X(176, SvcData176, DATA) \
  X(177, SvcPopScriptString, SERVICE) \
  X(178, EventRing, DATA) \
  X(179, EventRingWriteIndex, DATA) \
  X(180, EventRingReadIndex, DATA) \
  X(181, DisplayListBuffers, DATA) \
  X(182, DisplayListStarts, DATA) \
  X(183, DisplayListCursors, DATA) \
  X(184, DisplayListLimit, DATA) \
  X(185, TriangleCount, DATA) \
  X(186, SystemMessageBank, DATA) \
  X(187, SystemMessageBankSize, DATA) \
  X(188, SystemMessageBankUsed, DATA) \
  X(189, SoundBank, DATA) \
  X(190, SoundBankCapacity, DATA) \
  X(191, SoundBankUsed, DATA) \
  X(192, SvcData192, DATA) \
  X(193, CurrentSoundDriver, DATA) \
  X(194, SvcNull194, NULL) \
  X(195, CurrentDriverClass7, DATA) \
  X(196, SvcData196, DATA) \
  X(197, SvcNull197, NULL) \
  X(198, SvcData198, DATA) \
  X(199, SvcData199, DATA) \
  X(200, SvcData200, DATA) \
  X(201, SvcData201, DATA) \
  X(202, DetailLevel, DATA) \
  X(203, ViewMatrix, DATA) \
  X(204, DisplayRecords, DATA) \
  X(205, SvcData205, DATA) \
  X(206, SvcData206, DATA) \
  X(207, SvcData207, DATA) \
  X(208, SvcData208, DATA) \
  X(209, ScriptMessageQueueHead, DATA) \
  X(210, ScriptMessageQueueTail, DATA) \
  X(211, ScriptMessageFreeList, DATA) \
  X(212, ScriptFileTable, DATA) \
  X(213, ScriptProgramCounter, DATA) \
  X(214, ScriptLocalsPointer, DATA) \
  X(215, ScriptResumeBlock, DATA) \
  X(216, ScriptValueStackDepth, DATA) \
  X(217, ScriptReturnStackDepth, DATA) \
  X(218, ScriptFrameBase, DATA) \
  X(219, ScriptStatus, DATA) \
  X(220, ScriptValueStackTypes, DATA) \
  X(221, ScriptValueStackValues, DATA) \
  X(222, ScriptReturnStack, DATA) \
  X(223, ScriptWindowRecord, DATA) \
  X(224, ScriptAttributeIndex, DATA) \
  X(225, SvcData225, DATA) \
  X(226, SvcData226, DATA) \
  X(227, SvcData227, DATA) \
  X(228, SvcData228, DATA) \
  X(229, SvcData229, DATA) \
  X(230, SvcData230, DATA) \
  X(231, BackdropMode, DATA) \
  X(232, SvcData232, DATA) \
  X(233, SvcData233, DATA) \
  X(234, SvcData234, DATA) \
  X(235, SvcData235, DATA) \
  X(236, SvcData236, DATA) \
  X(237, UserCount, DATA) \
  X(238, SvcData238, DATA) \
  X(239, ProportionalSelector, DATA) \
  X(240, ScriptPropReference, DATA) \
  X(241, SvcData241, DATA) \
  X(242, KeyStateTable, DATA) \
  X(243, SvcData243, DATA) \
  X(244, DeviceDriverRecords, DATA) \
  X(245, SvcData245, DATA) \
  X(246, SvcNull246, NULL) \
  X(247, SvcNull247, NULL) \
  X(248, SvcNull248, NULL) \
  X(249, SvcData249, DATA) \
  X(250, SvcData250, DATA) \
  X(251, SvcData251, DATA) \
  X(252, SvcNull252, NULL) \
  X(253, SvcData253, DATA) \
  X(254, SvcData254, DATA) \
  X(255, SvcData255, DATA) \
  X(256, SvcData256, DATA) \
  X(257, SvcData257, DATA) \
  X(258, SvcData258, DATA) \
  X(259, SvcData259, DATA) \
  X(260, LayerBits, DATA) \
  X(261, DetailBias, DATA) \
  X(262, LightSources, DATA) \
  X(263, SvcData263, DATA) \
  X(264, LightCount, DATA) \
  X(265, ViewModeByte, DATA) \
  X(266, SvcData266, DATA) \
  X(267, SvcData267, DATA) \
  X(268, OutOfMemoryFlag, DATA) \
  X(269, SvcData269, DATA) \
  X(270, SvcData270, DATA) \
  X(271, ClipboardBuffer, DATA) \
  X(272, ClipboardCapacity, DATA) \
  X(273, ClipboardUsed, DATA) \
  X(274, SvcData274, DATA) \
  X(275, SvcData275, DATA) \
  X(276, SvcData276, DATA) \
  X(277, ConfigFolder, DATA) \
  X(278, SvcData278, DATA) \
  X(279, WorldFolder, DATA) \
  X(280, WorldFileName, DATA) \
  X(281, ShapeFolder, DATA) \
  X(282, ShapeFileName, DATA) \
  X(283, BinaryBlockFolder, DATA) \
  X(284, BinaryBlockFileName, DATA) \
  X(285, SoundFolder, DATA) \
  X(286, SoundFileName, DATA) \
  X(287, SystemMessageFolder, DATA) \
  X(288, SystemMessageFileName, DATA) \
  X(289, MessageFolder, DATA) \
  X(290, MessageFileName, DATA) \
  X(291, SystemResourceFolder, DATA) \
  X(292, SystemResourceFileName, DATA) \
  X(293, ResourceFolder, DATA) \
  X(294, ResourceFileName, DATA) \
  X(295, PaletteFolder, DATA) \
  X(296, PaletteFileName, DATA) \
  X(297, SvcData297, DATA) \
  X(298, SvcData298, DATA) \
  X(299, SpriteFolder, DATA) \
  X(300, SpriteFileName, DATA) \
  X(301, FontFolder, DATA) \
  X(302, FontFileName, DATA) \
  X(303, ProgramFolder, DATA) \
  X(304, PreferencesFileName, DATA) \
  X(305, SvcData305, DATA) \
  X(306, SvcData306, DATA) \
  X(307, ResourceCount, DATA) \
  X(308, SvcData308, DATA) \
  X(309, SvcData309, DATA) \
  X(310, SvcData310, DATA) \
  X(311, SvcData311, DATA) \
  X(312, SvcData312, DATA) \
  X(313, TimerFlags, DATA) \
  X(314, SvcData314, DATA) \
  X(315, SvcData315, DATA) \
  X(316, SvcData316, DATA) \
  X(317, SvcData317, DATA) \
  X(318, ShapeTable, DATA) \
  X(319, SvcData319, DATA) \
  X(320, MessageTable, DATA) \
  X(321, EventTable, DATA) \
  X(322, EventTableCount, DATA) \
  X(323, SvcSetDisplayMode, SERVICE) \
  X(324, SvcAddStatusLine, SERVICE) \
  X(325, SvcAddDrawCommand, SERVICE) \
  X(326, SvcQueueRectangle, SERVICE) \
  X(327, SvcQueueText, SERVICE) \
  X(328, SvcFormatInteger, SERVICE) \
  X(329, SvcIntegerSqrt, SERVICE) \
  X(330, SvcSaveWorldPart, SERVICE) \
  X(331, SvcLoadWorldPart, SERVICE) \
  X(332, SvcNewWorldPart, SERVICE) \
  X(333, SvcSaveShapePart, SERVICE) \
  X(334, SvcLoadShapePart, SERVICE) \
  X(335, SvcNewShapePart, SERVICE) \
  X(336, SvcSavePalettePart, SERVICE) \
  X(337, SvcOpenPalettePart, SERVICE) \
  X(338, SvcNewPalettePart, SERVICE) \
  X(339, SvcSaveSpritePart, SERVICE) \
  X(340, SvcOpenSpritePart, SERVICE) \
  X(341, SvcNewSpritePart, SERVICE) \
  X(342, SvcSaveResourcePart, SERVICE) \
  X(343, SvcOpenResourcePart, SERVICE) \
  X(344, SvcNewResourcePart, SERVICE) \
  X(345, SvcSaveMessagePart, SERVICE) \
  X(346, SvcOpenMessagePart, SERVICE) \
  X(347, SvcNewMessagePart, SERVICE) \
  X(348, SvcSaveSoundPart, SERVICE) \
  X(349, SvcOpenSoundPart, SERVICE) \
  X(350, SvcNewSoundPart, SERVICE) \
  X(351, SvcSelectBinaryBlock, SERVICE) \
  X(352, SvcSaveConfigurationPart, SERVICE) \
  X(353, SvcSavePreferences, SERVICE) \
  X(354, SvcNoOp354, EMPTY) \
  X(355, SvcNoOp355, EMPTY) \
  X(356, SvcFindWorldItemRecord, SERVICE) \
  X(357, SvcFindShapeItemRecord, SERVICE) \
  X(358, SvcFindItemRecord, SERVICE) \
  X(359, SvcGetInstructionLength, SERVICE) \
  X(360, SvcEmptyPlatformHook, EMPTY) \
  X(361, SvcRememberEvent, SERVICE) \
  X(362, CurrentKeyboardDriver, DATA) \
  X(363, CurrentPointingDriver, DATA) \
  X(364, CurrentDriverClass2, DATA) \
  X(365, CurrentDisplayDriver, DATA) \
  X(366, CurrentTimingDriver, DATA) \
  X(367, CurrentProportionalDriver, DATA) \
  X(368, CurrentNetworkDriver, DATA) \
  X(369, SvcData369, DATA) \
  X(370, SvcData370, DATA) \
  X(371, DriverStateFlags, DATA) \
  X(372, SelectedDriverLists, DATA) \
  X(373, SvcData373, DATA) \
  X(374, SelectedDriverCounts, DATA) \
  X(375, DeviceTypes, DATA) \
  X(376, SvcData376, DATA) \
  X(377, SvcData377, DATA) \
  X(378, SvcData378, DATA) \
  X(379, BuildDateText, DATA) \
  X(380, DriverInitRecord, DATA) \
  X(381, SvcData381, DATA) \
  X(382, CurrentSerialDriver, DATA) \
  X(383, SvcRegisterDriverTable, SERVICE) \
  X(384, SvcReplaceDriverTable, SERVICE) \
  X(385, SvcSetDriverSlot, SERVICE) \
  X(386, PointerStateFlags, DATA) \
  X(387, InputFlags, DATA) \
  X(388, CaptureCentre, DATA) \
  X(389, ReplacePaletteRecord, DIRECT) \
  X(390, DeletePaletteRecord, DIRECT) \
  X(391, ReplaceObject, DIRECT) \
  X(392, RemoveObject, DIRECT) \
  X(393, ReplaceShape, DIRECT) \
  X(394, ClearShape, DIRECT) \
  X(395, AddViewpointEntry, DIRECT) \
  X(396, DeleteViewpointEntry, DIRECT) \
  X(397, AddGaugeEntry, DIRECT) \
  X(398, RemoveGaugeEntry, DIRECT) \
  X(399, AddPointerZoneEntry, DIRECT) \
  X(400, RemovePointerZoneEntry, DIRECT) \
  X(401, ReplaceSprite, DIRECT) \
  X(402, ClearSprite, DIRECT) \
  X(403, AddResourceEntry, DIRECT) \
  X(404, DeleteResourceEntry, DIRECT) \
  X(405, ReplaceSound, DIRECT) \
  X(406, ClearSound, DIRECT) \
  X(407, SvcPutReserved, ZERO) \
  X(408, SvcDeleteReserved, EMPTY) \
  X(409, LibraryIndexPointer, RUNTIME) \
  X(410, RegisterApplication, DIRECT) \
  X(411, FindApplication, DIRECT) \
  X(412, SpriteTextExtension, DATA) \
  X(413, QuietPartErrors, DATA) \
  X(414, FileReaderService0, RUNTIME) \
  X(415, FileReaderClose, RUNTIME) \
  X(416, FileReaderOpen, RUNTIME) \
  X(417, FileReaderFetch, RUNTIME) \
  X(418, FileReaderLoadPalette, RUNTIME) \
  X(419, SvcEnsureFileReaderLibrary, SERVICE) \
  X(420, SvcComputeFFT, SERVICE) \
  X(421, ViewFlags, DATA) \
  X(422, SvcShowAlert, SERVICE) \
  X(423, SvcGetListField, SERVICE) \
  X(424, ScriptHandlerTable, DATA) \
  X(425, LibraryFunctionTable, DATA) \
  X(426, SvcReserved426, EMPTY) \
  X(427, SvcReserved427, EMPTY) \
  X(428, SvcReserved428, EMPTY) \
  X(429, SvcReserved429, EMPTY) \
  X(430, SvcReserved430, EMPTY) \
  X(431, SvcReserved431, EMPTY) \
  X(432, SvcReserved432, EMPTY) \
  X(433, SvcReserved433, EMPTY) \
  X(434, SvcReserved434, EMPTY) \
  X(435, SvcReserved435, EMPTY) \
  X(436, SvcReserved436, EMPTY) \
  X(437, SvcReserved437, EMPTY) \
  X(438, SvcReserved438, EMPTY) \
  X(439, SvcReserved439, EMPTY) \
  X(440, SvcReserved440, EMPTY) \
  X(441, SvcReserved441, EMPTY) \
  X(442, SvcReserved442, EMPTY) \
  X(443, SvcReserved443, EMPTY) \
  X(444, SvcReserved444, EMPTY) \
  X(445, SvcReserved445, EMPTY) \
  X(446, SvcReserved446, EMPTY) \
  X(447, SvcReserved447, EMPTY) \
  X(448, SvcReserved448, EMPTY) \
  X(449, SvcReserved449, EMPTY) \
  X(450, SvcReserved450, EMPTY) \
  X(451, SvcReserved451, EMPTY) \
  X(452, SvcReserved452, EMPTY) \
  X(453, SvcReserved453, EMPTY) \
  X(454, SvcReserved454, EMPTY) \
  X(455, SvcReserved455, EMPTY) \
  X(456, SvcReserved456, EMPTY) \
  X(457, SvcNull457, NULL) \
  X(458, SvcNull458, NULL) \
  X(459, SvcNull459, NULL) \
  X(460, SvcNull460, NULL) \
  X(461, SvcNull461, NULL) \
  X(462, SvcNull462, NULL) \
  X(463, SvcNull463, NULL) \
  X(464, SvcNull464, NULL) \
  X(465, SvcNull465, NULL) \
  X(466, SvcNull466, NULL) \
  X(467, SvcNull467, NULL) \
  X(468, SvcNull468, NULL) \
  X(469, SvcNull469, NULL) \
  X(470, SvcNull470, NULL) \
  X(471, SvcNull471, NULL) \
  X(472, SvcNull472, NULL) \
  X(473, SvcNull473, NULL) \
  X(474, SvcNull474, NULL) \
  X(475, SvcReserved475, EMPTY) \
  X(476, SvcReserved476, EMPTY) \
  X(477, SvcReserved477, EMPTY) \
  X(478, SvcReserved478, EMPTY) \
  X(479, SvcReserved479, EMPTY) \
  X(480, SvcReserved480, EMPTY) \
  X(481, SvcReserved481, EMPTY) \
  X(482, SvcReserved482, EMPTY) \
  X(483, SvcReserved483, EMPTY) \
  X(484, SvcReserved484, EMPTY) \
  X(485, SvcReserved485, EMPTY) \
  X(486, SvcReserved486, EMPTY) \
  X(487, SvcReserved487, EMPTY) \
  X(488, SvcReserved488, EMPTY) \
  X(489, SvcReserved489, EMPTY) \
  X(490, SvcReserved490, EMPTY) \
  X(491, SvcReserved491, EMPTY) \
  X(492, SvcReserved492, EMPTY) \
  X(493, SvcReserved493, EMPTY) \
  X(494, SvcReserved494, EMPTY) \
  X(495, MainWindowHandle, DATA) \
  X(496, ViewWindowHandle, DATA) \
  X(497, SvcData497, DATA) \
  X(498, SvcCreateTextEditor, SERVICE) \
  X(499, SvcRunTextEditor, SERVICE) \
  X(500, SvcSetEditorSelection, SERVICE) \
  X(501, SvcSetEditorFindText, SERVICE) \
  X(502, SvcFreeTextEditor, SERVICE) \
  X(503, SvcCloseDialogueByName, SERVICE) \
  X(504, HostWindowHandle, DATA) \
  X(505, SvcNull505, NULL) \
  X(506, SvcNull506, NULL) \
  X(507, SvcNull507, NULL)

// Slot numbers by name: ServiceSlot::SvcShowAlert, ServiceSlot::HookFrameEnd, ...
namespace ServiceSlot {
// Turns an entry such as X(422, SvcShowAlert, SERVICE) into a constant SvcShowAlert equal to 422.
// The constants are plain int, so they index the record without a cast, and constexpr gives each
// including source file its own copy without link conflicts. Using one name for two slots is a
// redefinition and does not compile.
#define ORVANE_SERVICE_SLOT_NUMBER(number, name, kind) constexpr int name = number;
// No semicolon follows because the macro above ends each definition with its own. The enclosing
// namespace keeps general names such as WorldBank or ReplaceObject from colliding with functions
// and variables of the same name elsewhere.
ORVANE_SERVICE_SLOTS(ORVANE_SERVICE_SLOT_NUMBER)
#undef ORVANE_SERVICE_SLOT_NUMBER
}  // namespace ServiceSlot

namespace service_record_detail {
// Keeps only the number of each entry. The trailing comma after the last one is allowed in an
// array initialiser, so the list needs no special case at its end.
#define ORVANE_SERVICE_SLOT_ENTRY(number, name, kind) number,
// The array has no stated size on purpose: its length is then the number of entries really listed,
// which the check below can compare with SERVICE_RECORD_SLOTS. With a stated size, missing entries
// would be filled with zeros and the count would look right.
constexpr int kListedNumbers[] = {ORVANE_SERVICE_SLOTS(ORVANE_SERVICE_SLOT_ENTRY)};
#undef ORVANE_SERVICE_SLOT_ENTRY
// Compares each listed number with its position in the list, at compile time. This matters because
// the kind and name lookups go by position while the slot constants go by the written number; the
// two agree only if entry i carries number i. If the entries for 56 and 57 changed places,
// position 56 would hold 57 and the result would be false.
constexpr bool NumbersFollowSlotOrder() {
  // Runs over the list's own length and not over SERVICE_RECORD_SLOTS, so a list that is too short
  // is never read past its end. The cast keeps the comparison between signed numbers, since
  // std::size returns an unsigned type.
  for (int i = 0; i < static_cast<int>(std::size(kListedNumbers)); ++i) {
    // The first mismatch settles it. With the entry for 200 left out, position 200 holds 201 and
    // the search ends there; with 200 listed twice, position 201 holds 200.
    if (kListedNumbers[i] != i) return false;
  }
  // Reaching this point shows that the entries present are numbered 0, 1, 2 and so on, but not how
  // many there are. A list that lacks only its last entry, 507, also gets here.
  return true;
}
}  // namespace service_record_detail

// Catches what the order check cannot see: entries missing from the end of the list or added after
// 507. A real growth of the record needs SERVICE_RECORD_SLOTS raised together with the list, and
// that changes the size of the structure libraries are built against.
static_assert(std::size(service_record_detail::kListedNumbers) == SERVICE_RECORD_SLOTS,
              "the service record has 508 slots");
// Together with the count this proves that the numbers are exactly 0 to 507, each once. It says
// nothing about names: if the names of 76 and 77 were exchanged and the numbers left alone, this
// would still pass. The assertions that follow cover that case for the slots they mention.
static_assert(service_record_detail::NumbersFollowSlotOrder(),
              "every slot is listed once, at its own number");
// The slots other deliverables are built against.
static_assert(ServiceSlot::SvcSetUpWorld == 0 && ServiceSlot::SvcPushScriptValue == 22 &&
              ServiceSlot::SvcPopScriptValue == 25 && ServiceSlot::SvcNoOpReturnZero == 55 &&
              ServiceSlot::SvcExitViewer == 74 && ServiceSlot::SvcAddScriptKeyword == 76 &&
              ServiceSlot::SvcRemoveScriptKeyword == 77);
// Pins both ends of the hook run, 78 and 100, on which the APPLICATION_HOOK_ range below is built,
// along with some of the hooks between them.
static_assert(ServiceSlot::HookWorldEvent == 78 && ServiceSlot::HookDrawGauge == 79 &&
              ServiceSlot::HookBeforeWorldSetup == 83 && ServiceSlot::HookStartup == 85 &&
              ServiceSlot::HookFrameEnd == 99 && ServiceSlot::HookViewClosing == 100);
// Mostly variables and tables, with one service among them, slot 177. A mix-up here would be hard
// to notice at run time, because a library would read through a valid address that belongs to a
// different variable.
static_assert(ServiceSlot::MouseRecordPointer == 105 && ServiceSlot::TickCounterPointer == 110 &&
              ServiceSlot::DriverClassTable == 174 && ServiceSlot::SvcPopScriptString == 177 &&
              ServiceSlot::DisplayRecords == 204 && ServiceSlot::ViewModeByte == 265 &&
              ServiceSlot::ProgramFolder == 303 && ServiceSlot::SvcData319 == 319 &&
              ServiceSlot::CurrentDisplayDriver == 365 && ServiceSlot::SelectedDriverCounts == 374 &&
              ServiceSlot::DriverInitRecord == 380);
// The file-reader services are pinned one by one from 414 to 418, followed by the service at 419
// that ensures their library. The pointer-state word at 386 matches the number given in
// pointer_state.h, and the last name, at 507, marks the end of the record.
static_assert(ServiceSlot::SvcRegisterDriverTable == 383 && ServiceSlot::PointerStateFlags == 386 &&
              ServiceSlot::CaptureCentre == 388 && ServiceSlot::LibraryIndexPointer == 409 &&
              ServiceSlot::RegisterApplication == 410 && ServiceSlot::FindApplication == 411 &&
              ServiceSlot::FileReaderService0 == 414 && ServiceSlot::FileReaderClose == 415 &&
              ServiceSlot::FileReaderOpen == 416 && ServiceSlot::FileReaderFetch == 417 &&
              ServiceSlot::FileReaderLoadPalette == 418 &&
              ServiceSlot::SvcEnsureFileReaderLibrary == 419 && ServiceSlot::SvcShowAlert == 422 &&
              ServiceSlot::SvcGetListField == 423 && ServiceSlot::MainWindowHandle == 495 &&
              ServiceSlot::HostWindowHandle == 504 && ServiceSlot::SvcNull507 == 507);

// The kind of slot n (SERVICE_KIND_NULL outside 0..507).
constexpr ServiceSlotKind ServiceSlotKindOf(int n) {
// The kind has to be pasted directly in this macro. An operand of ## is not macro-expanded first,
// so the entry kind NULL becomes SERVICE_KIND_NULL; passed through one more macro layer, it would
// be replaced by the standard NULL macro's value and the paste would fail.
#define ORVANE_SERVICE_SLOT_KIND(number, name, kind) SERVICE_KIND_##kind,
  // Indexed by position, which equals the slot number because of the order check above. Being
  // constexpr, the table also serves compile-time questions: ServiceSlotKindOf(78) gives
  // SERVICE_KIND_HOOK and can stand in a static_assert.
  constexpr ServiceSlotKind kinds[] = {ORVANE_SERVICE_SLOTS(ORVANE_SERVICE_SLOT_KIND)};
#undef ORVANE_SERVICE_SLOT_KIND
  // Only the chosen side of the conditional is evaluated, so the table is not touched for -1 or
  // 508. Both of those give the same result as a null slot such as 194; a caller that must tell
  // them apart checks the range itself or looks for an empty name.
  return n >= 0 && n < SERVICE_RECORD_SLOTS ? kinds[n] : SERVICE_KIND_NULL;
}

// The name of slot n ("" outside 0..507), for messages.
constexpr const char* ServiceSlotName(int n) {
// Makes a string of the name exactly as it is written in the list, so the text in a message and
// the constant in the code cannot drift apart when a slot is renamed.
#define ORVANE_SERVICE_SLOT_NAME(number, name, kind) #name,
  // The array is local to the function, but its elements point to string literals, which live as
  // long as the program.
  constexpr const char* names[] = {ORVANE_SERVICE_SLOTS(ORVANE_SERVICE_SLOT_NAME)};
#undef ORVANE_SERVICE_SLOT_NAME
  // The result is never null, so it can go straight into a message; the caller must not free or
  // change it. Each listed name has at least one character, so an empty string always means that n
  // was out of range.
  return n >= 0 && n < SERVICE_RECORD_SLOTS ? names[n] : "";
}

// The record itself: one pointer-sized word per slot.
struct ServiceRecord {
  // Functions and data addresses share one pointer type, and the record carries no kinds with it.
  // A caller converts the pointer to the exact function or variable type of that slot, and the
  // compiler cannot notice a wrong choice.
  void* slot[SERVICE_RECORD_SLOTS];
};
// Rules out padding or an extra member, so the record is nothing but its slots. With 8-byte
// pointers that makes 508 x 8 = 4064 bytes.
static_assert(sizeof(ServiceRecord) == SERVICE_RECORD_SLOTS * sizeof(void*));

// The ApplicationHooks: slots 78 to 100. The first five take one argument (an
// event code or a pointer to a gauge), the others none. Each holds a function
// that does nothing until a library stores its own there; the viewer calls the
// slot's current value at every point of use.
constexpr int APPLICATION_HOOK_FIRST = ServiceSlot::HookWorldEvent;
// Inclusive: slot 100 is itself a hook, so a loop over the hooks runs while the number is less
// than or equal to this.
constexpr int APPLICATION_HOOK_LAST = ServiceSlot::HookViewClosing;
// Both ends belong to the run, hence the added 1: 100 - 78 + 1 = 23.
constexpr int APPLICATION_HOOK_COUNT = APPLICATION_HOOK_LAST - APPLICATION_HOOK_FIRST + 1;
// The border between the two callback types below. Slots 78 to 82, the three unused ones included,
// are called as ApplicationHookCallback, and 83 to 100 as ApplicationHook. A function stored in a
// slot must have that slot's form, because calling through a mismatched function type is undefined
// behaviour.
constexpr int APPLICATION_HOOK_LAST_WITH_ARGUMENT = ServiceSlot::HookUnused82;
// Guards the size of the run as a whole. Moving either end stops the build here, so that whoever
// does it also looks at the border above, which splits the 23 hooks into 5 with an argument and 18
// without.
static_assert(APPLICATION_HOOK_COUNT == 23);

using ApplicationHookCallback = void (*)(std::uintptr_t argument);
using ApplicationHook = void (*)();
