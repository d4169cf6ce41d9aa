-- DOMAIN: GUID
CREATE DOMAIN GUID CHAR(38)
-- TABLE: Customers
CREATE TABLE Customers (
  CustID INTEGER NOT NULL,
  Name VARCHAR(40) NOT NULL,
  Ref GUID
)
-- TABLE: Orders
CREATE TABLE Orders (
  OrderID INTEGER NOT NULL,
  CustID INTEGER,
  Order_Date TIMESTAMP,
  Total NUMERIC(18, 4),
  Note BLOB SUB_TYPE TEXT
)
-- TABLE: Big_Orders
CREATE TABLE Big_Orders (
  OrderID INTEGER,
  Total NUMERIC(18, 4)
)
-- PUMP: (Customers)
INSERT INTO Customers (
  CustID,
  Name,
  Ref
) VALUES (
  :CustID,
  :Name,
  :Ref
)
-- PUMP: (Orders)
INSERT INTO Orders (
  OrderID,
  CustID,
  Order_Date,
  Total,
  Note
) VALUES (
  :OrderID,
  :CustID,
  :Order_Date,
  :Total,
  :Note
)
-- INDEX (Customers): PrimaryKey
ALTER TABLE Customers
ADD PRIMARY KEY (
  CustID
)
-- INDEX (Customers): Name
CREATE INDEX Name1
ON Customers(
  Name
)
-- INDEX (Orders): PrimaryKey
ALTER TABLE Orders
ADD PRIMARY KEY (
  OrderID
)
-- INDEX (Orders): CustomersOrders
CREATE INDEX CustomersOrders2
ON Orders(
  CustID
)
-- INDEX (Orders): Order Date
CREATE INDEX OrderDate3
ON Orders(
  Order_Date
)
-- CHECK: Orders (Total)
ALTER TABLE Orders 
  ADD CONSTRAINT TotalCheck
  CHECK (Total >=0 AND Total <1000000)
-- KEY: (Orders)
ALTER TABLE Orders
ADD CONSTRAINT OrdersKey1
FOREIGN KEY (
  CustID
) REFERENCES Customers(
  CustID
)
ON DELETE CASCADE
-- GENERATOR: (Customers)
CREATE GENERATOR G_CustomersCustIDGen0
-- GEN_INIT: (G_CustomersCustIDGen0)
SET GENERATOR G_CustomersCustIDGen0 TO 42
-- GENERATOR: (Orders)
CREATE GENERATOR G_OrdersOrderIDGen1
-- GEN_INIT: (G_OrdersOrderIDGen1)
SET GENERATOR G_OrdersOrderIDGen1 TO 1
-- TRIGGER: (Customers)
CREATE TRIGGER GetNextG_CustomersCustIDGen0 FOR Customers
BEFORE INSERT
AS
BEGIN
  NEW.CustID = GEN_ID(G_CustomersCustIDGen0, 1);
END
-- TRIGGER: (Orders)
CREATE TRIGGER GetNextG_OrdersOrderIDGen1 FOR Orders
BEFORE INSERT
AS
BEGIN
  NEW.OrderID = GEN_ID(G_OrdersOrderIDGen1, 1);
END
