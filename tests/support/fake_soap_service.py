#!/usr/bin/python3
"""A SOAP 1.1 web service for tests, on 127.0.0.1 (document/literal, http.server).

GET /service?wsdl serves the description: service "Service" with the port "ServiceSoap" (SOAP 1.1,
address /service) and the port "ServiceSoap12" (SOAP 1.2, address /service12, which answers 404), the
target namespace --ns. POST /service answers the operations of that namespace:

  HelloWorld        -> "Hello World"
  XCallMain(a)      -> "received:" + a; a text holding "<fail" is answered by a Fault
                       (500, faultstring "XCallMain refused the document")
  MD5(a)            -> the lower-case hex MD5 of a in UTF-8

The SOAPAction header must be the namespace followed by the operation name, in double quotes, and the
content type text/xml; otherwise the answer is a Fault. Every POST is logged to --log as one JSON line
(path, soap_action, content_type, body).

  fake_soap_service.py --log F [--ns URI]

The first line on stdout is "listening on http://127.0.0.1:PORT".
"""

import argparse
import hashlib
import json
import sys
import threading
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

from peer_watch import exit_with_parent

BIND_ADDRESS = "127.0.0.1"
SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"

WSDL = """<?xml version="1.0" encoding="utf-8"?>
<wsdl:definitions xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/" xmlns:s="http://www.w3.org/2001/XMLSchema"
    xmlns:tns="{ns}" xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" targetNamespace="{ns}">
  <wsdl:types>
    <s:schema elementFormDefault="qualified" targetNamespace="{ns}">
      <s:element name="HelloWorld"><s:complexType/></s:element>
      <s:element name="HelloWorldResponse"><s:complexType><s:sequence>
        <s:element minOccurs="0" maxOccurs="1" name="HelloWorldResult" type="s:string"/>
      </s:sequence></s:complexType></s:element>
      <s:element name="XCallMain"><s:complexType><s:sequence>
        <s:element minOccurs="0" maxOccurs="1" name="a" type="s:string"/>
      </s:sequence></s:complexType></s:element>
      <s:element name="XCallMainResponse"><s:complexType><s:sequence>
        <s:element minOccurs="0" maxOccurs="1" name="XCallMainResult" type="s:string"/>
      </s:sequence></s:complexType></s:element>
      <s:element name="MD5"><s:complexType><s:sequence>
        <s:element minOccurs="0" maxOccurs="1" name="a" type="s:string"/>
      </s:sequence></s:complexType></s:element>
      <s:element name="MD5Response"><s:complexType><s:sequence>
        <s:element minOccurs="0" maxOccurs="1" name="MD5Result" type="s:string"/>
      </s:sequence></s:complexType></s:element>
    </s:schema>
  </wsdl:types>
  <wsdl:message name="HelloWorldSoapIn"><wsdl:part name="parameters" element="tns:HelloWorld"/></wsdl:message>
  <wsdl:message name="HelloWorldSoapOut"><wsdl:part name="parameters" element="tns:HelloWorldResponse"/></wsdl:message>
  <wsdl:message name="XCallMainSoapIn"><wsdl:part name="parameters" element="tns:XCallMain"/></wsdl:message>
  <wsdl:message name="XCallMainSoapOut"><wsdl:part name="parameters" element="tns:XCallMainResponse"/></wsdl:message>
  <wsdl:message name="MD5SoapIn"><wsdl:part name="parameters" element="tns:MD5"/></wsdl:message>
  <wsdl:message name="MD5SoapOut"><wsdl:part name="parameters" element="tns:MD5Response"/></wsdl:message>
  <wsdl:portType name="ServiceSoap">
    <wsdl:operation name="HelloWorld"><wsdl:input message="tns:HelloWorldSoapIn"/><wsdl:output message="tns:HelloWorldSoapOut"/></wsdl:operation>
    <wsdl:operation name="XCallMain"><wsdl:input message="tns:XCallMainSoapIn"/><wsdl:output message="tns:XCallMainSoapOut"/></wsdl:operation>
    <wsdl:operation name="MD5"><wsdl:input message="tns:MD5SoapIn"/><wsdl:output message="tns:MD5SoapOut"/></wsdl:operation>
  </wsdl:portType>
  <wsdl:binding name="ServiceSoap" type="tns:ServiceSoap">
    <soap:binding transport="http://schemas.xmlsoap.org/soap/http"/>
    <wsdl:operation name="XCallMain">
      <soap:operation soapAction="{ns}XCallMain" style="document"/>
      <wsdl:input><soap:body use="literal"/></wsdl:input><wsdl:output><soap:body use="literal"/></wsdl:output>
    </wsdl:operation>
  </wsdl:binding>
  <wsdl:service name="Service">
    <wsdl:port name="ServiceSoap12" binding="tns:ServiceSoap12">
      <soap12:address location="{base}/service12"/>
    </wsdl:port>
    <wsdl:port name="ServiceSoap" binding="tns:ServiceSoap">
      <soap:address location="{base}/service"/>
    </wsdl:port>
  </wsdl:service>
</wsdl:definitions>
"""


def envelope(inner):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">'
            '<soap:Body>%s</soap:Body></soap:Envelope>' % (SOAP_ENV, inner))


def fault(text):
    return envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>%s</faultstring><detail/>"
                    "</soap:Fault>" % escape(text))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="text/xml; charset=utf-8"):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path.lower() == "/service?wsdl":
            self.send(200, WSDL.format(ns=self.server.ns, base="http://%s:%d" % self.server.server_address))
        else:
            self.send(404, "not found", "text/plain")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8", "replace")
        action = self.headers.get("SOAPAction", "")
        content_type = self.headers.get("Content-Type", "")
        with self.server.lock, open(self.server.log, "a", encoding="utf-8") as f:
            f.write(json.dumps({"path": self.path, "soap_action": action, "content_type": content_type,
                                "body": body}) + "\n")
        if self.path != "/service":
            self.send(404, "not found", "text/plain")
            return
        self.send(*self.answer(body, action, content_type))

    def answer(self, body, action, content_type):
        ns = self.server.ns
        if not content_type.startswith("text/xml"):
            return 500, fault("Content type must be text/xml")
        try:
            call = list(ET.fromstring(body).find("{%s}Body" % SOAP_ENV))[0]
        except (ET.ParseError, TypeError, IndexError):
            return 500, fault("The request is no SOAP envelope")
        if not call.tag.startswith("{%s}" % ns):
            return 500, fault("Unknown namespace: " + call.tag)
        op = call.tag[len(ns) + 2:]
        if action != '"%s%s"' % (ns, op):
            return 500, fault("Unknown SOAPAction: " + action)
        arg = call.find("{%s}a" % ns)
        a = (arg.text or "") if arg is not None else ""
        if op == "HelloWorld":
            result = "Hello World"
        elif op == "XCallMain":
            if "<fail" in a:
                return 500, fault("XCallMain refused the document")
            result = "received:" + a
        elif op == "MD5":
            result = hashlib.md5(a.encode("utf-8")).hexdigest()
        else:
            return 500, fault("Unknown operation: " + op)
        return 200, envelope('<%sResponse xmlns="%s"><%sResult>%s</%sResult></%sResponse>'
                             % (op, ns, op, escape(result), op, op))


def main():
    ap = argparse.ArgumentParser(description="A SOAP 1.1 service on 127.0.0.1.")
    ap.add_argument("--log", required=True)
    ap.add_argument("--ns", default="http://qo.test/xcall/")
    args = ap.parse_args()
    exit_with_parent()
    server = ThreadingHTTPServer((BIND_ADDRESS, 0), Handler)
    server.daemon_threads = True
    server.ns = args.ns
    server.log = args.log
    server.lock = threading.Lock()
    print("listening on http://%s:%d" % server.server_address, flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
