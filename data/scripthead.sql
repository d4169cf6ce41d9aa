/* SQL script written by Tessel Wizard.
   Load it into a connected database, for instance:
     isql-fb -user SYSDBA -password <password> /path/to/target.fdb -i <this file>
   Every script the program writes starts with the text of scripthead.sql beside the program: put CONNECT,
   CREATE DATABASE or SET NAMES statements there to make the scripts self-contained. */
