// Served as bank-csv-worker: the delimited statement reader placed in front of this file is all
// it carries. The spreadsheet worker loads it next to the spreadsheet library to get BankCSV and
// answers its own messages, so nothing here listens for messages.
