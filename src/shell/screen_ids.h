#pragma once
// The numbers that name pages and message kinds between the screens, the
// shell and the vehicle. They are plain ints in the documented globals
// (screen_id, DDU_Current_Screen_NO) and in error_show's signature, so the
// names are unscoped enumerators that convert to int where those are set.

// The page on show, kept in screen_id (and old_screen_id while the password
// pad is open).
namespace screen_no {
enum ScreenNo : int {
    None = 0,
    Home = 1,
    DiagnosisList = 11,     // the diagnosis list page
    DiagnosisDatabase = 12, // the diagnosis database page
    DiagnosisDetails = 13,  // the details of one diagnosis record
    CabPageClosed = 16,  // the configure menu's cab page has been closed
    CabPage = 19,        // the configure menu's cab page
    DduDisplay = 21,     // the maintenance area's DDU display page
    MaintenanceClosed = 34,
    CabPopup = 45,       // the start-up question for the cab
    PasswordPad = 46,
};
} // namespace screen_no

// Page numbers of the screen contract with the vehicle control units: the
// pages they may ask for (MVB_FAULT_SCREEN with MVB_SET_SCREEN) and the
// numbers the display reports back (DDU_Current_Screen_NO). Every other
// request number is a fault, isolation or information message.
namespace vcu_page {
enum VcuPage : int {
    Home = 0,
    Energy = 5,
    Diagnosis = 7,
    Node = 8,
    Simulation = 9,
    SubsystemsLoco1 = 10, // every subsystem of the first locomotive
    Loco1 = 11,
    MotorTemperatures = 31,
    SoftwareVersions = 32,
    Inching = 34,
    SubsystemsLoco2 = 40,
    Loco2 = 41,
    // Reported by the pages without a number of their own (the maintenance
    // area, date and time, condition data, motor converters); asked for, it
    // opens nothing.
    Unnumbered = 9999,
};

// True for the numbers above.
bool isPage(int number);
} // namespace vcu_page

// The kinds of the message box (error_show's second argument).
namespace message_kind {
enum MessageKind : int {
    Error = 1,          // OK only, "ERROR"
    Information = 2,    // OK only, "INFORMATION"
    Question = 3,       // YES and NO, "WARNING"
    RestartNotice = 4,  // OK restarts the board
    EventRecordDeleted = 5,
};
} // namespace message_kind
