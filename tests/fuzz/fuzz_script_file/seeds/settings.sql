/* Tessel Wizard Script */
/* WIZARD INFORMATION STARTS HERE
IBFileName=localhost/3051:/data/x.fdb
RestrictToTables="a b","zz"#10"x"
SourceConnectionString=Provider=MSDASQL.1,"Extended Properties=""DSN=x;PWD={q;r}""",Password=s3
OutputType=otText
WIZARD INFORMATION STOPS HERE */

/* TABLE: t */
CREATE TABLE t (x INTEGER);

/* INDEX (t): ix */
CREATE INDEX ix ON t (x);
