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
    // The process information pages, in the order of their menu entries.
    Node = 2,
    Energy = 3,
    Simulation = 4,
    MotorTemperatures = 5,
    SoftwareVersions = 6,
    Inching = 7,
    DateTime = 8,
    ConditionData = 9,
    MotorConverter = 10,
    DiagnosisList = 11,     // the diagnosis list page
    DiagnosisDatabase = 12, // the diagnosis database page
    DiagnosisDetails = 13,  // the details of one diagnosis record
    DduLogging = 15,     // the maintenance area's DDU logging page
    CabPageClosed = 16,  // the configure menu's cab page has been closed
    DduConfigure = 16,   // the DDU configure page, under the energy entry
    EnergyConsumedEntry = 17,
    EnergyRegeneratedEntry = 18,
    CabPage = 19,        // the configure menu's cab page
    DduSettings = 20,    // the DDU settings page, over the logging page
    DduDisplay = 21,     // the maintenance area's DDU display page
    EventRecord = 22,    // the maintenance area's event record page
    MvbTelegram = 23,    // the maintenance area's MVB telegram page
    MvbFreshness = 24,   // the maintenance area's MVB freshness page
    MvbVariables = 25,   // the maintenance area's process-variable browser
    MvbVariableSets = 26, // the browser's load/save pop-up
    MvbSelectedSignals = 27, // the selected-signal display
    // The browser's filters: the filter menu, the processor filter, the
    // telegram filter and the name search.
    FilterMenu = 28,
    ProcessorFilter = 29,
    TelegramFilter = 30,
    SignalSearch = 31,
    MaintenanceClosed = 34,
    // The RIOM pages: the I/O pages of RIOM 1A, 2A, 1B, 2B, then the
    // version pages of RIOM 1A, 2A, 1B, 2B.
    Riom1AIo = 35,
    Riom2AIo = 36,
    Riom1BIo = 37,
    Riom2BIo = 38,
    Riom1AVersion = 39,
    Riom2AVersion = 40,
    Riom1BVersion = 41,
    Riom2BVersion = 42,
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
