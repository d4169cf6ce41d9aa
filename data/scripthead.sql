/* SQL script written by Tessel Wizard.
   Its text is UTF-8: load it into a connected database over a UTF8 connection, for instance:
     isql-fb -ch UTF8 -user SYSDBA -password <password> /path/to/target.fdb -i <this file>
   Every script the program writes starts with the text of scripthead.sql beside the program: put CONNECT,
   CREATE DATABASE or SET NAMES statements there to make the scripts self-contained. */
